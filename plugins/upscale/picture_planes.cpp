/*
 * Converts runs of pixels between RGB32 bytes and the planes around the networks. Pictures for
 * espcn are split into luma and chroma, enlarged separately and joined again by
 * Picture_FromLumaChroma; the fourth input byte is never read.
 */
#include "upscale/picture_planes.h"

namespace {

// BT.601 full range in 1/65536: rows sum to 0 for chroma, so grey stays grey.
constexpr int32_t kCbR = -11058, kCbG = -21710, kCbB = 32768;
constexpr int32_t kCrR = 32768, kCrG = -27439, kCrB = -5329;
// The way back in the same scale: 91881 / 65536 is about 1.402.
constexpr int32_t kRCr = 91881, kGCb = -22554, kGCr = -46802, kBCb = 116130;

inline uint8_t Clamp(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }
// Adding half before the shift rounds to the nearest integer.
inline int32_t Round16(int32_t v) { return (v + 32768) >> 16; }

}  // namespace

void Picture_ToRgb(const uint8_t* p, size_t n, float* rgb) {
  const float scale = 1.0f / 255.0f;
  for (size_t i = 0; i < n; ++i, p += 4, rgb += 3) {
    rgb[0] = p[2] * scale;
    rgb[1] = p[1] * scale;
    rgb[2] = p[0] * scale;
  }
}

void Picture_ToLuma(const uint8_t* p, size_t n, float* luma) {
  for (size_t i = 0; i < n; ++i, p += 4)
    luma[i] = (0.299f * p[2] + 0.587f * p[1] + 0.114f * p[0]) * (1.0f / 255.0f);
}

void Picture_ToChroma(const uint8_t* p, size_t n, uint8_t* chroma) {
  for (size_t i = 0; i < n; ++i, p += 4, chroma += 4) {
    const int32_t r = p[2], g = p[1], b = p[0];
    // The clamp is needed even here: pure blue gives 128 + 128 = 256, which must become 255.
    chroma[0] = Clamp(128 + Round16(kCbR * r + kCbG * g + kCbB * b));
    chroma[1] = Clamp(128 + Round16(kCrR * r + kCrG * g + kCrB * b));
    chroma[2] = chroma[3] = 0;
  }
}

void Picture_FromRgb(const uint8_t* rgb, size_t n, uint8_t* q) {
  for (size_t i = 0; i < n; ++i, rgb += 3, q += 4) {
    q[0] = rgb[2];
    q[1] = rgb[1];
    q[2] = rgb[0];
    q[3] = 255;
  }
}

void Picture_FromLumaChroma(const uint8_t* luma, const uint8_t* chroma, size_t n, uint8_t* q) {
  for (size_t i = 0; i < n; ++i, chroma += 4, q += 4) {
    // Luma moves up to the coefficients' scale. Grey has cb = cr = 0, so all three colours come
    // back as exactly the luma byte.
    const int32_t y = luma[i] << 16, cb = chroma[0] - 128, cr = chroma[1] - 128;
    q[0] = Clamp(Round16(y + kBCb * cb));
    q[1] = Clamp(Round16(y + kGCb * cb + kGCr * cr));
    q[2] = Clamp(Round16(y + kRCr * cr));
    q[3] = 255;
  }
}
