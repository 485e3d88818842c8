#include "upscale2x/upscale2x.h"

namespace {

// Weights for the output sample a quarter of an input pixel right of input
// pixel i, over the taps i-2 .. i+3; the sample a quarter left of i uses them
// reversed over i-3 .. i+2.
struct Taps {
  int32_t w[6];
};
constexpr Taps kLanczos3 = {{123, -546, 3658, 1110, -279, 30}};
constexpr Taps kCatmullRom = {{0, -288, 3552, 928, -96, 0}};

inline uint8_t Clamp255(int32_t v) {
  v = (v + 2048) >> 12;
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

inline int32_t ClampIndex(int32_t i, int32_t n) { return i < 0 ? 0 : i >= n ? n - 1 : i; }

// The seven neighbours i-3 .. i+3 of position i on a line of n, edges repeated.
inline void Neighbours(const uint8_t* line, int32_t i, int32_t n, int32_t step,
                       const uint8_t* p[7]) {
  for (int k = 0; k < 7; ++k) p[k] = line + ClampIndex(i - 3 + k, n) * step;
}

// The left sample (a quarter pixel before i) over i-3 .. i+2 with the weights
// reversed, the right one (a quarter after) over i-2 .. i+3.
inline uint8_t LeftSample(const uint8_t* const p[7], int32_t b, const Taps& t) {
  return Clamp255(t.w[5] * p[0][b] + t.w[4] * p[1][b] + t.w[3] * p[2][b] + t.w[2] * p[3][b] +
                  t.w[1] * p[4][b] + t.w[0] * p[5][b]);
}
inline uint8_t RightSample(const uint8_t* const p[7], int32_t b, const Taps& t) {
  return Clamp255(t.w[0] * p[1][b] + t.w[1] * p[2][b] + t.w[2] * p[3][b] + t.w[3] * p[4][b] +
                  t.w[4] * p[5][b] + t.w[5] * p[6][b]);
}

// Doubles one row of n pixels into 2n pixels.
void DoubleRow(const uint8_t* in, int32_t n, uint8_t* out, const Taps& t) {
  const uint8_t* p[7];
  for (int32_t i = 0; i < n; ++i) {
    Neighbours(in, i, n, 4, p);
    for (int32_t c = 0; c < 4; ++c) {
      out[8 * i + c] = LeftSample(p, c, t);
      out[8 * i + 4 + c] = RightSample(p, c, t);
    }
  }
}

// Doubles n rows of rowBytes into 2n rows, whole rows at a time.
void DoubleRows(const uint8_t* in, int32_t rowBytes, int32_t n, uint8_t* out, const Taps& t) {
  const uint8_t* p[7];
  for (int32_t i = 0; i < n; ++i) {
    Neighbours(in, i, n, rowBytes, p);
    uint8_t* upper = out + 2 * i * rowBytes;
    uint8_t* lower = upper + rowBytes;
    for (int32_t b = 0; b < rowBytes; ++b) {
      upper[b] = LeftSample(p, b, t);
      lower[b] = RightSample(p, b, t);
    }
  }
}

}  // namespace

void Upscale2x(const uint8_t* in, uint32_t width, uint32_t height, uint8_t* out, uint8_t* scratch,
               Upscale2xKernel kernel) {
  const Taps& t = kernel == Upscale2xKernel::kLanczos3 ? kLanczos3 : kCatmullRom;
  const int32_t w = int32_t(width), h = int32_t(height);
  // Rows first, into a picture of 2w x h, then its columns into 2w x 2h.
  for (int32_t y = 0; y < h; ++y) DoubleRow(in + y * w * 4, w, scratch + y * 2 * w * 4, t);
  DoubleRows(scratch, 2 * w * 4, h, out, t);
}
