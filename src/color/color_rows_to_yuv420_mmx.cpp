// MMX two-line rows from RGB towards 4:2:0 and grey, and RGB32 to YUY2: one
// pixel pair per step, a multiply-add per pixel for luma and one per chroma
// plane per pair. The saturating packs clamp exactly as the portable rows do.
#include "color/color_kernels.h"
#include "color/color_mmx.h"
#include "color/color_pixels.h"
#include "color/color_row_shapes.h"

using namespace kacolor;

namespace {

// Two neighbouring pixels as 16-bit lanes B, G, R, X.
struct PixelPair {
  __m64 a, b;
};

struct Rgb32Loader {
  static PixelPair Load(const uint8_t* line, int pair) {
    const __m64 v = Load64(line + 8 * pair), zero = _mm_setzero_si64();
    return {_mm_unpacklo_pi8(v, zero), _mm_unpackhi_pi8(v, zero)};
  }
};

// Other layouts unpack through the portable readers, so the expansion
// (low bits zero for 16-bit pixels) is the same by construction.
template <class Px>
struct ExpandingLoader {
  static int32_t Packed(const uint8_t* line, int x) {
    const Bgr p = Px::Read(line, x);
    return p.b | (p.g << 8) | (p.r << 16);
  }
  static PixelPair Load(const uint8_t* line, int pair) {
    const __m64 v = _mm_unpacklo_pi32(_mm_cvtsi32_si64(Packed(line, 2 * pair)),
                                      _mm_cvtsi32_si64(Packed(line, 2 * pair + 1)));
    const __m64 zero = _mm_setzero_si64();
    return {_mm_unpacklo_pi8(v, zero), _mm_unpackhi_pi8(v, zero)};
  }
};

// Sum of the three weighted components of each of two pixels, as two 32-bit lanes.
inline __m64 WeightedSums(__m64 p, __m64 q, __m64 weights) {
  const __m64 mp = _mm_madd_pi16(p, weights), mq = _mm_madd_pi16(q, weights);
  return _mm_add_pi32(_mm_unpacklo_pi32(mp, mq), _mm_unpackhi_pi32(mp, mq));
}

// Luma of two pixels: offset + ((sum + 16384) >> 15), 32-bit lanes.
inline __m64 Luma2(const ColorCoefficients& k, const PixelPair& px) {
  const __m64 sums = WeightedSums(px.a, px.b, Load64(k.lumaWeights));
  const __m64 offset = _mm_set1_pi32(k.rgbLumaOffset[0]);
  return _mm_add_pi32(_mm_srai_pi32(_mm_add_pi32(sums, _mm_set1_pi32(16384)), 15), offset);
}

// Cb and Cr of components summed over a block of pixels, rounded and
// shifted by kShift (17 for a pair, 18 for a 2 x 2 block): lanes Cb, Cr.
template <int kShift>
inline __m64 Chroma(const ColorCoefficients& k, __m64 s) {
  const __m64 mu = _mm_madd_pi16(s, Load64(k.cbWeights)),
              mv = _mm_madd_pi16(s, Load64(k.crWeights));
  const __m64 sums = _mm_add_pi32(_mm_unpacklo_pi32(mu, mv), _mm_unpackhi_pi32(mu, mv));
  const __m64 rounded = _mm_srai_pi32(_mm_add_pi32(sums, _mm_set1_pi32(1 << (kShift - 1))), kShift);
  return _mm_add_pi32(rounded, _mm_set1_pi32(128));
}

// Low byte of each 32-bit lane, clamped to 0..255: lanes (a0, a1, b0, b1).
inline __m64 ToBytes(__m64 a, __m64 b) {
  const __m64 words = _mm_packs_pi32(a, b);
  return _mm_packs_pu16(words, words);
}

template <class Loader, class S>
void RgbRows(const KaColorRowContext* rc) {
  const ColorCoefficients& k = *rc->coef;
  const uint8_t* l0 = rc->src[0];
  const uint8_t* l1 = l0 + rc->srcStride[0];
  uint8_t* d0 = rc->dst[0];
  uint8_t* d1 = d0 + rc->dstStride[0];
  const int pairs = rc->width >> 1;
  for (int i = 0; i < pairs; ++i) {
    const PixelPair top = Loader::Load(l0, i), bottom = Loader::Load(l1, i);
    if (S::luma0 || S::luma1) {
      const __m64 y =
          ToBytes(Luma2(k, top), Luma2(k, bottom));  // bytes: top0, top1, bottom0, bottom1
      if (S::luma0) Store16(d0 + 2 * i, y);
      if (S::luma1) Store16(d1 + 2 * i, _mm_srli_si64(y, 16));
    }
    if (S::chroma) {
      const __m64 s = _mm_add_pi16(_mm_add_pi16(top.a, top.b), _mm_add_pi16(bottom.a, bottom.b));
      const __m64 c = ToBytes(Chroma<18>(k, s), _mm_setzero_si64());
      const int cbcr = _mm_cvtsi64_si32(c);
      rc->dst[1][i] = static_cast<uint8_t>(cbcr);
      rc->dst[2][i] = static_cast<uint8_t>(cbcr >> 8);
    }
  }
}

}  // namespace

const KaColorRowTable KaColor_Rgb32Rows_MMX = KACOLOR_ROW_GROUP(RgbRows, Rgb32Loader);
const KaColorRowTable KaColor_Rgb24Rows_MMX =
    KACOLOR_ROW_GROUP(RgbRows, ExpandingLoader<Rgb24Pixels>);
const KaColorRowTable KaColor_Rgb555Rows_MMX =
    KACOLOR_ROW_GROUP(RgbRows, ExpandingLoader<Rgb555Pixels>);
const KaColorRowTable KaColor_Rgb565Rows_MMX =
    KACOLOR_ROW_GROUP(RgbRows, ExpandingLoader<Rgb565Pixels>);

void KaColor_Rgb32ToYuy2Row_MMX(const KaColorRowContext* rc) {
  const ColorCoefficients& k = *rc->coef;
  const int pairs = rc->width >> 1;
  for (int i = 0; i < pairs; ++i) {
    const PixelPair px = Rgb32Loader::Load(rc->src[0], i);
    // Chroma of the pair's two pixels only.
    const __m64 y = ToBytes(Luma2(k, px), _mm_setzero_si64());
    const __m64 c = ToBytes(Chroma<17>(k, _mm_add_pi16(px.a, px.b)), _mm_setzero_si64());
    Store32(rc->dst[0] + 4 * i, _mm_unpacklo_pi8(y, c));  // Y0, Cb, Y1, Cr
  }
}
