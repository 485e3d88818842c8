// Portable rows from planar 4:2:0 lines: packed YUV, RGB, and the NV12
// chroma interleave and split. Each works on width / 2 pixel pairs that share
// one Cb and one Cr sample; an odd last pixel is left alone.
#include "color/color_kernels.h"
#include "color/color_pixels.h"

using kacolor::Saturate255;

namespace {

struct PairRgb {
  int r[2], g[2], b[2];  // clamped to 0..255
};

// Fixed-point YUV to RGB of one pixel pair. Every intermediate fits in 16
// signed bits, so the MMX rows, which compute on 16-bit lanes, match exactly.
inline PairRgb ConvertPair(const ColorCoefficients& k, int y0, int y1, int cb, int cr) {
  cb = (cb - 128) * 8;
  cr = (cr - 128) * 8;
  const int o = k.lumaOffset[0], m = k.lumaGain[0];
  const int ys[2] = {((y0 - o) * 8 * m) >> 16, ((y1 - o) * 8 * m) >> 16};  // minus scaled luma
  const int rc = (k.crToR[0] * cr) >> 16;
  const int bc = (k.cbToB[0] * cb) >> 16;
  const int gc = (((k.crToG[0] * cr) >> 16) - ((k.cbToG[0] * cb) >> 16)) >> 2;
  PairRgb p;
  for (int i = 0; i < 2; ++i) {
    p.r[i] = Saturate255(rc - ys[i]);
    p.g[i] = Saturate255(gc - ys[i]);
    p.b[i] = Saturate255(bc - ys[i]);
  }
  return p;
}

template <class Store>
inline void YuvToRgbRow(const KaColorRowContext* rc, Store store) {
  const uint8_t* y = rc->src[0];
  const uint8_t* cb = rc->src[1];
  const uint8_t* cr = rc->src[2];
  uint8_t* d = rc->dst[0];
  const int pairs = rc->width / 2;
  for (int i = 0; i < pairs; ++i)
    store(d, i, ConvertPair(*rc->coef, y[2 * i], y[2 * i + 1], cb[i], cr[i]));
}

inline void StoreWord(uint8_t* p, unsigned w) {
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
}

// Rounds a component to `bits` bits, saturating at the top as the byte
// arithmetic of the SIMD rows does.
template <int kBits>
inline unsigned Reduce(int c) {
  const int half = 1 << (7 - kBits);
  const int v = c + half;
  return static_cast<unsigned>(v > 255 ? 255 : v) >> (8 - kBits);
}

}  // namespace

void KaColor_EndSimdNone() {}

void KaColor_Yuv420ToYuy2Row(const KaColorRowContext* rc) {
  const uint8_t *y = rc->src[0], *cb = rc->src[1], *cr = rc->src[2];
  uint8_t* d = rc->dst[0];
  for (int i = 0, n = rc->width / 2; i < n; ++i) {
    d[4 * i] = y[2 * i];
    d[4 * i + 1] = cb[i];
    d[4 * i + 2] = y[2 * i + 1];
    d[4 * i + 3] = cr[i];
  }
}

void KaColor_Yuv420ToUyvyRow(const KaColorRowContext* rc) {
  const uint8_t *y = rc->src[0], *cb = rc->src[1], *cr = rc->src[2];
  uint8_t* d = rc->dst[0];
  for (int i = 0, n = rc->width / 2; i < n; ++i) {
    d[4 * i] = cb[i];
    d[4 * i + 1] = y[2 * i];
    d[4 * i + 2] = cr[i];
    d[4 * i + 3] = y[2 * i + 1];
  }
}

void KaColor_InterleaveChromaRow(const KaColorRowContext* rc) {
  const uint8_t *cb = rc->src[1], *cr = rc->src[2];
  uint8_t* d = rc->dst[1];
  for (int i = 0, n = rc->width / 2; i < n; ++i) {
    d[2 * i] = cb[i];
    d[2 * i + 1] = cr[i];
  }
}

void KaColor_DeinterleaveChromaRow(const KaColorRowContext* rc) {
  const uint8_t* s = rc->src[1];
  uint8_t *cb = rc->dst[1], *cr = rc->dst[2];
  for (int i = 0, n = rc->width / 2; i < n; ++i) {
    cb[i] = s[2 * i];
    cr[i] = s[2 * i + 1];
  }
}

void KaColor_Yuv420ToRgb32Row(const KaColorRowContext* rc) {
  YuvToRgbRow(rc, [](uint8_t* d, int i, const PairRgb& p) {
    for (int k = 0; k < 2; ++k) {
      uint8_t* o = d + 8 * i + 4 * k;
      o[0] = p.b[k], o[1] = p.g[k], o[2] = p.r[k], o[3] = 0;
    }
  });
}

void KaColor_Yuv420ToArgb32Row(const KaColorRowContext* rc) {
  const uint8_t a = static_cast<uint8_t>(rc->alpha);
  YuvToRgbRow(rc, [a](uint8_t* d, int i, const PairRgb& p) {
    for (int k = 0; k < 2; ++k) {
      uint8_t* o = d + 8 * i + 4 * k;
      o[0] = p.b[k], o[1] = p.g[k], o[2] = p.r[k], o[3] = a;
    }
  });
}

void KaColor_Yuv420ToRgb24Row(const KaColorRowContext* rc) {
  YuvToRgbRow(rc, [](uint8_t* d, int i, const PairRgb& p) {
    for (int k = 0; k < 2; ++k) {
      uint8_t* o = d + 6 * i + 3 * k;
      o[0] = p.b[k], o[1] = p.g[k], o[2] = p.r[k];
    }
  });
}

void KaColor_Yuv420ToRgb555Row(const KaColorRowContext* rc) {
  YuvToRgbRow(rc, [](uint8_t* d, int i, const PairRgb& p) {
    for (int k = 0; k < 2; ++k)
      StoreWord(d + 4 * i + 2 * k,
                (Reduce<5>(p.r[k]) << 10) | (Reduce<5>(p.g[k]) << 5) | Reduce<5>(p.b[k]));
  });
}

void KaColor_Yuv420ToRgb565Row(const KaColorRowContext* rc) {
  YuvToRgbRow(rc, [](uint8_t* d, int i, const PairRgb& p) {
    for (int k = 0; k < 2; ++k)
      StoreWord(d + 4 * i + 2 * k,
                (Reduce<5>(p.r[k]) << 11) | (Reduce<6>(p.g[k]) << 5) | Reduce<5>(p.b[k]));
  });
}
