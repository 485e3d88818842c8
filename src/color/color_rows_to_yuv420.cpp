// Portable two-line rows towards planar 4:2:0 and grey, one row group per
// source format, plus the palette-to-YUV table builder and RGB32 to YUY2.
//
// Each group holds the same kernel in eight shapes (which luma lines, with or
// without chroma), so the converters can honour field masks without a
// per-pixel test.
#include <string.h>

#include "color/color_kernels.h"
#include "color/color_pixels.h"
#include "color/color_packed_yuv_rows.h"
#include "color/color_row_shapes.h"

using kacolor::Bgr;
using kacolor::Saturate255;

namespace {

inline uint8_t RgbLuma(const ColorCoefficients& k, const Bgr& p) {
  const int sum = k.lumaWeights[0] * p.b + k.lumaWeights[1] * p.g + k.lumaWeights[2] * p.r;
  return static_cast<uint8_t>(Saturate255(k.rgbLumaOffset[0] + ((sum + 16384) >> 15)));
}

// Chroma of B, G, R sums over 2^n pixels (n = 0, 1, 2), rounded.
template <int kShift>
inline uint8_t RgbChroma(const int16_t* w, int sb, int sg, int sr) {
  const int sum = w[0] * sb + w[1] * sg + w[2] * sr;
  return static_cast<uint8_t>(Saturate255(128 + ((sum + (1 << (kShift - 1))) >> kShift)));
}

struct Lines {
  const uint8_t *l0, *l1;
  uint8_t *d0, *d1, *cb, *cr;
  int pairs;
  explicit Lines(const KaColorRowContext* rc)
      : l0(rc->src[0]), l1(rc->src[0] + rc->srcStride[0]), d0(rc->dst[0]),
        d1(rc->dst[0] + rc->dstStride[0]), cb(rc->dst[1]), cr(rc->dst[2]), pairs(rc->width / 2) {}
};

template <class Px, class S>
void RgbRows(const KaColorRowContext* rc) {
  const ColorCoefficients& k = *rc->coef;
  Lines ln(rc);
  for (int i = 0; i < ln.pairs; ++i) {
    const Bgr a = Px::Read(ln.l0, 2 * i), b = Px::Read(ln.l0, 2 * i + 1);
    const Bgr c = Px::Read(ln.l1, 2 * i), d = Px::Read(ln.l1, 2 * i + 1);
    if (S::luma0) ln.d0[2 * i] = RgbLuma(k, a), ln.d0[2 * i + 1] = RgbLuma(k, b);
    if (S::luma1) ln.d1[2 * i] = RgbLuma(k, c), ln.d1[2 * i + 1] = RgbLuma(k, d);
    if (S::chroma) {
      const int sb = a.b + b.b + c.b + d.b, sg = a.g + b.g + c.g + d.g, sr = a.r + b.r + c.r + d.r;
      ln.cb[i] = RgbChroma<18>(k.cbWeights, sb, sg, sr);
      ln.cr[i] = RgbChroma<18>(k.crWeights, sb, sg, sr);
    }
  }
}

// Palette sources read Y, Cb, Cr from the context's table built per call.
template <class Ix, class S>
void PaletteRows(const KaColorRowContext* rc) {
  const uint8_t* lut = rc->palette;
  Lines ln(rc);
  for (int i = 0; i < ln.pairs; ++i) {
    const uint8_t* a = lut + 4 * Ix::Read(ln.l0, 2 * i);
    const uint8_t* b = lut + 4 * Ix::Read(ln.l0, 2 * i + 1);
    const uint8_t* c = lut + 4 * Ix::Read(ln.l1, 2 * i);
    const uint8_t* d = lut + 4 * Ix::Read(ln.l1, 2 * i + 1);
    if (S::luma0) ln.d0[2 * i] = a[0], ln.d0[2 * i + 1] = b[0];
    if (S::luma1) ln.d1[2 * i] = c[0], ln.d1[2 * i + 1] = d[0];
    if (S::chroma) {
      ln.cb[i] = static_cast<uint8_t>((a[1] + b[1] + c[1] + d[1] + 2) >> 2);
      ln.cr[i] = static_cast<uint8_t>((a[2] + b[2] + c[2] + d[2] + 2) >> 2);
    }
  }
}

template <class O, class S>
void PackedYuvRows(const KaColorRowContext* rc) {
  kacolor::PackedYuvPairs<O, S>(rc, 0);
}

}  // namespace

const KaColorRowTable KaColor_Yuy2Rows = KACOLOR_ROW_GROUP(PackedYuvRows, kacolor::Yuy2Order);
const KaColorRowTable KaColor_UyvyRows = KACOLOR_ROW_GROUP(PackedYuvRows, kacolor::UyvyOrder);
const KaColorRowTable KaColor_Rgb32Rows = KACOLOR_ROW_GROUP(RgbRows, kacolor::Rgb32Pixels);
const KaColorRowTable KaColor_Rgb24Rows = KACOLOR_ROW_GROUP(RgbRows, kacolor::Rgb24Pixels);
const KaColorRowTable KaColor_Rgb555Rows = KACOLOR_ROW_GROUP(RgbRows, kacolor::Rgb555Pixels);
const KaColorRowTable KaColor_Rgb565Rows = KACOLOR_ROW_GROUP(RgbRows, kacolor::Rgb565Pixels);
const KaColorRowTable KaColor_Pal1Rows = KACOLOR_ROW_GROUP(PaletteRows, kacolor::Pal1Indices);
const KaColorRowTable KaColor_Pal4Rows = KACOLOR_ROW_GROUP(PaletteRows, kacolor::Pal4Indices);
const KaColorRowTable KaColor_Pal8Rows = KACOLOR_ROW_GROUP(PaletteRows, kacolor::Pal8Indices);

void KaColor_PaletteToYuvLut(const KaColorRowContext* rc) {
  const ColorCoefficients& k = *rc->coef;
  const uint8_t* s = rc->src[0];
  uint8_t* d = rc->dst[0];
  for (int i = 0; i < rc->width; ++i) {
    const Bgr p = {s[4 * i], s[4 * i + 1], s[4 * i + 2]};
    d[4 * i] = RgbLuma(k, p);
    d[4 * i + 1] = RgbChroma<16>(k.cbWeights, p.b, p.g, p.r);
    d[4 * i + 2] = RgbChroma<16>(k.crWeights, p.b, p.g, p.r);
    // The fourth byte keeps whatever the table held.
  }
}

// Chroma of a pair comes from its two pixels only; there is no line below.
void KaColor_Rgb32ToYuy2Row(const KaColorRowContext* rc) {
  const ColorCoefficients& k = *rc->coef;
  const uint8_t* s = rc->src[0];
  uint8_t* d = rc->dst[0];
  for (int i = 0, n = rc->width / 2; i < n; ++i) {
    const Bgr a = kacolor::Rgb32Pixels::Read(s, 2 * i),
              b = kacolor::Rgb32Pixels::Read(s, 2 * i + 1);
    d[4 * i] = RgbLuma(k, a);
    d[4 * i + 1] = RgbChroma<17>(k.cbWeights, a.b + b.b, a.g + b.g, a.r + b.r);
    d[4 * i + 2] = RgbLuma(k, b);
    d[4 * i + 3] = RgbChroma<17>(k.crWeights, a.b + b.b, a.g + b.g, a.r + b.r);
  }
}
