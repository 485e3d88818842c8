#include "color/color_matrix.h"

#include <limits.h>

#include "platform/fpu/double_precision.h"

ColorCoefficients ColorMatrixTable[kColorRanges * kColorMatrixCodes];

namespace {

struct LumaWeights {
  double kr, kb;
};

// Kr and Kb by matrix code (ITU-T H.273 numbering); 0 and 8 stay zero blocks.
const LumaWeights kMatrixWeights[kColorMatrixCodes] = {
    {0, 0},            // 0: not selectable
    {0.2126, 0.0722},  // 1: BT.709
    {0.299, 0.114},    // 2: unspecified, treated as BT.601
    {0, 0},            // 3: luma is green
    {0.30, 0.11},      // 4: FCC
    {0.299, 0.114},    // 5: BT.470 B, G
    {0.299, 0.114},    // 6: SMPTE 170M, the default
    {0.212, 0.087},    // 7: SMPTE 240M
    {0, 0},            // 8: not selectable
};

struct RangeConstants {
  double gain, chroma_scale, luma_scale, rgb_chroma_scale;
  int16_t offset;
};

// Rounds half up by truncating c + 0.5 toward zero: below -0.5 this lands
// one above the nearest integer, which the stored tables have always done.
// Values beyond 16 bits saturate; the only such value, range 1 matrix 3's
// green weight of 32768, becomes 32767, which still maps 0..255 exactly
// because the +16384 rounding term absorbs the missing 1/32768.
int16_t Fix(double c) {
  const double t = c + 0.5;
  long v = static_cast<long>(t);
  if (v > SHRT_MAX) v = SHRT_MAX;
  if (v < SHRT_MIN) v = SHRT_MIN;
  return static_cast<int16_t>(v);
}

void Fill4(int16_t* dst, int16_t v) {
  for (int i = 0; i < 4; ++i) dst[i] = v;
}

void FillBlock(ColorCoefficients& b, const RangeConstants& rc, const LumaWeights& w) {
  const double kr = w.kr, kb = w.kb, kg = 1 - kr - kb;
  const double f = rc.chroma_scale, s = rc.luma_scale, t = rc.rgb_chroma_scale;
  Fill4(b.lumaOffset, rc.offset);
  Fill4(b.lumaGain, Fix(rc.gain));
  Fill4(b.crToR, Fix(2 * (1 - kr) * f * 8192));
  Fill4(b.crToG, Fix(-2 * kr * (1 - kr) / kg * f * 32768));
  Fill4(b.cbToG, Fix(2 * kb * (1 - kb) / kg * f * 32768));
  Fill4(b.cbToB, Fix(2 * (1 - kb) * f * 8192));
  Fill4(b.rgbLumaOffset, rc.offset);
  const int16_t luma[4] = {Fix(kb * s * 32768), Fix(kg * s * 32768), Fix(kr * s * 32768), 0};
  const int16_t cb[4] = {Fix(0.5 * t * 65536), Fix(-kg / (2 * (1 - kb)) * t * 65536),
                         Fix(-kr / (2 * (1 - kb)) * t * 65536), 0};
  const int16_t cr[4] = {Fix(-kb / (2 * (1 - kr)) * t * 65536),
                         Fix(-kg / (2 * (1 - kr)) * t * 65536), Fix(0.5 * t * 65536), 0};
  for (int i = 0; i < 4; ++i) {
    b.lumaWeights[i] = luma[i];
    b.cbWeights[i] = cb[i];
    b.crWeights[i] = cr[i];
  }
}

struct MatrixTableInit {
  MatrixTableInit() { KaColor_InitMatrixTable(); }
} g_matrix_table_init;

}  // namespace

void KaColor_InitMatrixTable() {
  // The printed coefficient values are those of IEEE double arithmetic; the
  // x87 default of 64-bit mantissas can move a value across a rounding edge.
  kaplat::ScopedDoublePrecision double_precision;
  const RangeConstants ranges[kColorRanges] = {
      {-8192.0 * 255 / 219, 255.0 / 224, 219.0 / 255, 224.0 / 255, 16},
      {-8192.0, 255.0 / 254, 1.0, 254.0 / 255, 0},
  };
  for (int range = 0; range < kColorRanges; ++range) {
    for (int matrix = 0; matrix < kColorMatrixCodes; ++matrix) {
      ColorCoefficients& b = ColorMatrixTable[range * kColorMatrixCodes + matrix];
      b = ColorCoefficients{};
      if (matrix >= 1 && matrix <= 7) FillBlock(b, ranges[range], kMatrixWeights[matrix]);
    }
  }
}
