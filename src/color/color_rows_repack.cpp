// Portable rows between RGB layouts and from palette indices to RGB: no
// matrix arithmetic, width pixels per call.
#include "color/color_kernels.h"
#include "color/color_pixels.h"

namespace {

// B, G, R of each source pixel (kSrcBytes apart), then `fourth`.
template <int kSrcBytes>
inline void ToFourBytes(const KaColorRowContext* rc, uint8_t fourth) {
  const uint8_t* s = rc->src[0];
  uint8_t* d = rc->dst[0];
  for (int i = 0; i < rc->width; ++i) {
    const uint8_t* p = s + kSrcBytes * i;
    d[4 * i] = p[0], d[4 * i + 1] = p[1], d[4 * i + 2] = p[2];
    d[4 * i + 3] = fourth;
  }
}

// Writes the first kBytes bytes of each pixel's working palette entry.
template <class Ix, int kBytes>
void PaletteExpand(const KaColorRowContext* rc) {
  const uint8_t* s = rc->src[0];
  const uint8_t* pal = rc->palette;
  uint8_t* d = rc->dst[0];
  for (int i = 0; i < rc->width; ++i) {
    const uint8_t* e = pal + 4 * Ix::Read(s, i);
    for (int k = 0; k < kBytes; ++k) d[kBytes * i + k] = e[k];
  }
}

}  // namespace

void KaColor_Copy32SetAlphaRow(const KaColorRowContext* rc) {
  ToFourBytes<4>(rc, static_cast<uint8_t>(rc->alpha));
}

void KaColor_Copy32ClearAlphaRow(const KaColorRowContext* rc) { ToFourBytes<4>(rc, 0); }

void KaColor_Rgb32To24Row(const KaColorRowContext* rc) {
  const uint8_t* s = rc->src[0];
  uint8_t* d = rc->dst[0];
  for (int i = 0; i < rc->width; ++i)
    d[3 * i] = s[4 * i], d[3 * i + 1] = s[4 * i + 1], d[3 * i + 2] = s[4 * i + 2];
}

void KaColor_Rgb24To32Row(const KaColorRowContext* rc) { ToFourBytes<3>(rc, 0); }

void KaColor_Rgb24To32AlphaRow(const KaColorRowContext* rc) {
  ToFourBytes<3>(rc, static_cast<uint8_t>(rc->alpha));
}

void KaColor_Pal1To32Row(const KaColorRowContext* rc) {
  PaletteExpand<kacolor::Pal1Indices, 4>(rc);
}
void KaColor_Pal4To32Row(const KaColorRowContext* rc) {
  PaletteExpand<kacolor::Pal4Indices, 4>(rc);
}
void KaColor_Pal8To32Row(const KaColorRowContext* rc) {
  PaletteExpand<kacolor::Pal8Indices, 4>(rc);
}
void KaColor_Pal1To24Row(const KaColorRowContext* rc) {
  PaletteExpand<kacolor::Pal1Indices, 3>(rc);
}
void KaColor_Pal4To24Row(const KaColorRowContext* rc) {
  PaletteExpand<kacolor::Pal4Indices, 3>(rc);
}
void KaColor_Pal8To24Row(const KaColorRowContext* rc) {
  PaletteExpand<kacolor::Pal8Indices, 3>(rc);
}
