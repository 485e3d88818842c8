/*
 * Converts between the shape of a whole picture and the shape of its pixels, in both directions.
 * Each direction reduces the given ratio, looks for the size in one shared table of customary
 * ratios, and computes the exact ratio when no row matches.
 */
#include "filter/ratio_conversion.h"

namespace {

struct SdAspectRow {
  uint32_t width, height;
  uint32_t pictureX, pictureY;
  uint32_t pixelX, pixelY;
};

// Standard-definition sizes tied to their customary sample aspect ratios.
constexpr SdAspectRow SdAspectTable[] = {
    {720, 576, 4, 3, 12, 11},  {720, 480, 4, 3, 10, 11},   {720, 576, 16, 9, 16, 11},
    {540, 576, 4, 3, 16, 11},  {720, 480, 16, 9, 40, 33},  {540, 480, 4, 3, 40, 33},
    {480, 576, 16, 9, 24, 11}, {480, 480, 16, 9, 20, 11},  {480, 576, 4, 3, 18, 11},
    {480, 480, 4, 3, 15, 11},  {540, 576, 16, 9, 64, 33},  {540, 480, 16, 9, 160, 99},
};

// Euclid's algorithm; with b zero it returns a.
uint64_t Gcd(uint64_t a, uint64_t b) {
  while (b) {
    uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

template <typename T>
void ReduceByGcd(T* a, T* b) {
  // A pair with a zero term is left as it is.
  if (*a == 0 || *b == 0) return;
  T g = static_cast<T>(Gcd(*a, *b));
  *a /= g;
  *b /= g;
}

}  // namespace

// Halving drops low bits, so the ratio may shift: 1000:3 becomes 500:1, then 250:0, and ends as
// 250:1.
void ReduceRatioBelow256(uint64_t* a, uint64_t* b) {
  while (*a >= 256 || *b >= 256) {
    *a >>= 1;
    *b >>= 1;
  }
  if (*a == 0) *a = 1;
  if (*b == 0) *b = 1;
}

void PictureToPixelAspect(uint32_t w, uint32_t h, uint32_t px, uint32_t py, uint32_t* pixelX,
                          uint32_t* pixelY) {
  // The rows hold reduced ratios, so 8:6 must become 4:3 before it can match.
  ReduceByGcd(&px, &py);
  for (const SdAspectRow& row : SdAspectTable) {
    if (row.width == w && row.height == h && row.pictureX == px && row.pictureY == py) {
      *pixelX = row.pixelX;
      *pixelY = row.pixelY;
      return;
    }
  }
  // 64-bit products cannot overflow here. For 1440 x 1080 at 16:9, 17280:12960 reduces to 4:3.
  uint64_t a = uint64_t(h) * px;
  uint64_t b = uint64_t(w) * py;
  ReduceByGcd(&a, &b);
  ReduceRatioBelow256(&a, &b);
  *pixelX = static_cast<uint32_t>(a);
  *pixelY = static_cast<uint32_t>(b);
}

void PixelToPictureAspect(uint32_t w, uint32_t h, uint32_t px, uint32_t py, uint32_t* pictureX,
                          uint32_t* pictureY) {
  ReduceByGcd(&px, &py);
  for (const SdAspectRow& row : SdAspectTable) {
    if (row.width == w && row.height == h && row.pixelX == px && row.pixelY == py) {
      *pictureX = row.pictureX;
      *pictureY = row.pictureY;
      return;
    }
  }
  // The same example backwards: 1440 * 4 to 1080 * 3 is 5760:3240, which reduces to 16:9.
  uint64_t a = uint64_t(w) * px;
  uint64_t b = uint64_t(h) * py;
  ReduceByGcd(&a, &b);
  *pictureX = static_cast<uint32_t>(a);
  *pictureY = static_cast<uint32_t>(b);
}
