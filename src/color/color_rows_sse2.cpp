// SSE2 rows: planar 4:2:0 to RGB32 and ARGB32, sixteen pixels a step, and
// the packed 4:2:2 (YUY2, UYVY) to 4:2:0 row groups, sixteen pixels of two
// lines a step. The arithmetic is the portable rows' on 16-bit lanes, as in
// the MMX rows; the last width mod 16 pixels go through the portable code.
#include <emmintrin.h>

#include "color/color_kernels.h"
#include "color/color_packed_yuv_rows.h"
#include "color/color_row_shapes.h"
#include "color/color_row_tail.h"

using namespace kacolor;

namespace {

inline __m128i Load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i Load64(const void* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline void Store128(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void Store64(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// A coefficient's four lanes, twice: the lanes the MMX rows use.
inline __m128i Coef(const int16_t* four) {
  const __m128i v = Load64(four);
  return _mm_unpacklo_epi64(v, v);
}

struct Rgb16 {
  __m128i b, g, r;  // sixteen clamped components each
};

// The coefficients of one row, loaded once: stores through byte pointers
// could alias them, so the compiler would load them again for every group.
struct Coefs16 {
  __m128i offset, gain, crToR, cbToB, crToG, cbToG;
  explicit Coefs16(const ColorCoefficients& k)
      : offset(Coef(k.lumaOffset)),
        gain(Coef(k.lumaGain)),
        crToR(Coef(k.crToR)),
        cbToB(Coef(k.cbToB)),
        crToG(Coef(k.crToG)),
        cbToG(Coef(k.cbToG)) {}
};

// Sixteen pixels: sixteen luma, eight Cb and eight Cr samples. The >> 16
// products are high halves of 16 x 16 products and clamping is the
// signed-to-unsigned saturating pack. Green is the portable rows'
// (g >> 2) - y, shifted once per chroma sample before the duplication
// rather than as the MMX rows' (g - 4 y) >> 2 per pixel: the two are equal
// for every input, 4 y being a multiple of 4 and no term leaving 16 bits.
inline Rgb16 Convert16(const Coefs16& k, const uint8_t* y, const uint8_t* cb, const uint8_t* cr) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c128 = _mm_set1_epi16(128);
  const __m128i yv = Load128(y);
  const __m128i ylo = _mm_mulhi_epi16(
      _mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(yv, zero), k.offset), 3), k.gain);
  const __m128i yhi = _mm_mulhi_epi16(
      _mm_slli_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(yv, zero), k.offset), 3), k.gain);
  const __m128i u = _mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(Load64(cb), zero), c128), 3);
  const __m128i v = _mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(Load64(cr), zero), c128), 3);
  const __m128i rc = _mm_mulhi_epi16(v, k.crToR);
  const __m128i bc = _mm_mulhi_epi16(u, k.cbToB);
  const __m128i gc =
      _mm_srai_epi16(_mm_sub_epi16(_mm_mulhi_epi16(v, k.crToG), _mm_mulhi_epi16(u, k.cbToG)), 2);
  // Each chroma term serves two neighbouring pixels.
  const __m128i rlo = _mm_unpacklo_epi16(rc, rc), rhi = _mm_unpackhi_epi16(rc, rc);
  const __m128i blo = _mm_unpacklo_epi16(bc, bc), bhi = _mm_unpackhi_epi16(bc, bc);
  const __m128i glo = _mm_unpacklo_epi16(gc, gc), ghi = _mm_unpackhi_epi16(gc, gc);
  Rgb16 out;
  out.r = _mm_packus_epi16(_mm_sub_epi16(rlo, ylo), _mm_sub_epi16(rhi, yhi));
  out.b = _mm_packus_epi16(_mm_sub_epi16(blo, ylo), _mm_sub_epi16(bhi, yhi));
  out.g = _mm_packus_epi16(_mm_sub_epi16(glo, ylo), _mm_sub_epi16(ghi, yhi));
  return out;
}

// Sixteen pixels as B, G, R, fourth byte: 64 bytes at d.
inline void StoreBgra(uint8_t* d, const Rgb16& c, __m128i fourth) {
  const __m128i bglo = _mm_unpacklo_epi8(c.b, c.g), bghi = _mm_unpackhi_epi8(c.b, c.g);
  const __m128i ralo = _mm_unpacklo_epi8(c.r, fourth), rahi = _mm_unpackhi_epi8(c.r, fourth);
  Store128(d, _mm_unpacklo_epi16(bglo, ralo));
  Store128(d + 16, _mm_unpackhi_epi16(bglo, ralo));
  Store128(d + 32, _mm_unpacklo_epi16(bghi, rahi));
  Store128(d + 48, _mm_unpackhi_epi16(bghi, rahi));
}

void YuvToBgraRow(const KaColorRowContext* rc, __m128i fourth, KaColorRowKernel portable) {
  const int groups = rc->width >> 4;
  const Coefs16 k(*rc->coef);
  const uint8_t *y = rc->src[0], *cb = rc->src[1], *cr = rc->src[2];
  uint8_t* d = rc->dst[0];
  for (int i = 0; i < groups; ++i)
    StoreBgra(d + 64 * i, Convert16(k, y + 16 * i, cb + 8 * i, cr + 8 * i), fourth);
  FinishWithPortable<Lines::kPacked, 4>(rc, groups * 16, portable);
}

// Sixteen packed pixels (32 bytes) of one line: byte kByte of each 16-bit
// lane, that is their luma bytes or their Cb, Cr pairs (Cb0 Cr0 Cb1 Cr1 ...).
template <int kByte>
inline __m128i LaneBytes(const uint8_t* p) {
  const __m128i a = Load128(p), b = Load128(p + 16);
  if (kByte == 0) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    return _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
  }
  return _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
}

// The portable pair average (a + b + 1) >> 1 is the byte average; only the
// lines a shape needs are read.
template <class O, class S>
void PackedYuvRowsSse2(const KaColorRowContext* rc) {
  const uint8_t* l0 = rc->src[0];
  const uint8_t* l1 = rc->src[0] + rc->srcStride[0];
  uint8_t* d0 = rc->dst[0];
  uint8_t* d1 = rc->dst[0] + rc->dstStride[0];
  uint8_t *cb = rc->dst[1], *cr = rc->dst[2];
  const __m128i low = _mm_set1_epi16(0x00FF), zero = _mm_setzero_si128();
  const int groups = rc->width >> 4;
  for (int i = 0; i < groups; ++i) {
    const uint8_t* p = l0 + 32 * i;
    const uint8_t* q = l1 + 32 * i;
    if (S::luma0) Store128(d0 + 16 * i, LaneBytes<O::kLumaByte>(p));
    if (S::luma1) Store128(d1 + 16 * i, LaneBytes<O::kLumaByte>(q));
    if (S::chroma) {
      const __m128i avg =
          _mm_avg_epu8(LaneBytes<1 - O::kLumaByte>(p), LaneBytes<1 - O::kLumaByte>(q));
      Store64(cb + 8 * i, _mm_packus_epi16(_mm_and_si128(avg, low), zero));
      Store64(cr + 8 * i, _mm_packus_epi16(_mm_srli_epi16(avg, 8), zero));
    }
  }
  PackedYuvPairs<O, S>(rc, groups * 8);
}

}  // namespace

void KaColor_Yuv420ToRgb32Row_SSE2(const KaColorRowContext* rc) {
  YuvToBgraRow(rc, _mm_setzero_si128(), KaColor_Yuv420ToRgb32Row);
}

void KaColor_Yuv420ToArgb32Row_SSE2(const KaColorRowContext* rc) {
  YuvToBgraRow(rc, _mm_set1_epi32(static_cast<int>(rc->alpha)), KaColor_Yuv420ToArgb32Row);
}

const KaColorRowTable KaColor_Yuy2Rows_SSE2 = KACOLOR_ROW_GROUP(PackedYuvRowsSse2, Yuy2Order);
const KaColorRowTable KaColor_UyvyRows_SSE2 = KACOLOR_ROW_GROUP(PackedYuvRowsSse2, UyvyOrder);
