// AVX2 rows: planar 4:2:0 to RGB32 and ARGB32, thirty-two pixels a step,
// the SSE2 rows' arithmetic on 256-bit registers; the last width mod 32
// pixels go through the SSE2 row (a group of sixteen, then the portable
// code), which writes the same bytes.
//
// The in-lane unpacks and packs of AVX2 work on the two 128-bit halves
// apart. Luma unpacked against zero holds pixels 0-7 | 16-23 and 8-15 |
// 24-31, which is exactly where the in-lane duplication puts the chroma
// terms of sixteen samples in natural order, and the saturating packs then
// give the components in natural order again; only the final 4-byte pixels
// come out of the unpacks half-swapped and need one cross-lane permute per
// 32 bytes.
#include <immintrin.h>

#include "color/color_kernels.h"
#include "color/color_row_tail.h"

using namespace kacolor;

namespace {

inline __m256i Load256(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline __m128i Load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store256(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// A coefficient's four lanes, four times.
inline __m256i Coef(const int16_t* four) {
  return _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(four)));
}

struct Rgb32 {
  __m256i b, g, r;  // thirty-two clamped components each, in pixel order
};

// The coefficients of one row, loaded once (stores through byte pointers
// could alias them).
struct Coefs32 {
  __m256i offset, gain, crToR, cbToB, crToG, cbToG;
  explicit Coefs32(const ColorCoefficients& k)
      : offset(Coef(k.lumaOffset)),
        gain(Coef(k.lumaGain)),
        crToR(Coef(k.crToR)),
        cbToB(Coef(k.cbToB)),
        crToG(Coef(k.crToG)),
        cbToG(Coef(k.cbToG)) {}
};

// Sixteen chroma samples as (c - 128) x 8 on sixteen 16-bit lanes.
inline __m256i Chroma16(const uint8_t* c) {
  return _mm256_slli_epi16(
      _mm256_sub_epi16(_mm256_cvtepu8_epi16(Load128(c)), _mm256_set1_epi16(128)), 3);
}

// Thirty-two pixels: thirty-two luma, sixteen Cb and sixteen Cr samples.
// Green shifts its chroma term before the duplication, as the SSE2 rows do.
inline Rgb32 Convert32(const Coefs32& k, const uint8_t* y, const uint8_t* cb, const uint8_t* cr) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i yv = Load256(y);
  const __m256i ylo = _mm256_mulhi_epi16(
      _mm256_slli_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(yv, zero), k.offset), 3), k.gain);
  const __m256i yhi = _mm256_mulhi_epi16(
      _mm256_slli_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(yv, zero), k.offset), 3), k.gain);
  const __m256i u = Chroma16(cb), v = Chroma16(cr);
  const __m256i rc = _mm256_mulhi_epi16(v, k.crToR);
  const __m256i bc = _mm256_mulhi_epi16(u, k.cbToB);
  const __m256i gc = _mm256_srai_epi16(
      _mm256_sub_epi16(_mm256_mulhi_epi16(v, k.crToG), _mm256_mulhi_epi16(u, k.cbToG)), 2);
  Rgb32 out;
  out.r = _mm256_packus_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi16(rc, rc), ylo),
                              _mm256_sub_epi16(_mm256_unpackhi_epi16(rc, rc), yhi));
  out.b = _mm256_packus_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi16(bc, bc), ylo),
                              _mm256_sub_epi16(_mm256_unpackhi_epi16(bc, bc), yhi));
  out.g = _mm256_packus_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi16(gc, gc), ylo),
                              _mm256_sub_epi16(_mm256_unpackhi_epi16(gc, gc), yhi));
  return out;
}

// Thirty-two pixels as B, G, R, fourth byte: 128 bytes at d. The unpacks
// give pixels 0-3 | 16-19, 4-7 | 20-23, 8-11 | 24-27, 12-15 | 28-31.
inline void StoreBgra(uint8_t* d, const Rgb32& c, __m256i fourth) {
  const __m256i bglo = _mm256_unpacklo_epi8(c.b, c.g), bghi = _mm256_unpackhi_epi8(c.b, c.g);
  const __m256i ralo = _mm256_unpacklo_epi8(c.r, fourth), rahi = _mm256_unpackhi_epi8(c.r, fourth);
  const __m256i p0 = _mm256_unpacklo_epi16(bglo, ralo), p1 = _mm256_unpackhi_epi16(bglo, ralo);
  const __m256i p2 = _mm256_unpacklo_epi16(bghi, rahi), p3 = _mm256_unpackhi_epi16(bghi, rahi);
  Store256(d, _mm256_permute2x128_si256(p0, p1, 0x20));
  Store256(d + 32, _mm256_permute2x128_si256(p2, p3, 0x20));
  Store256(d + 64, _mm256_permute2x128_si256(p0, p1, 0x31));
  Store256(d + 96, _mm256_permute2x128_si256(p2, p3, 0x31));
}

void YuvToBgraRow(const KaColorRowContext* rc, uint32_t fourthByte, KaColorRowKernel rest) {
  const int groups = rc->width >> 5;
  const Coefs32 k(*rc->coef);
  const __m256i fourth = _mm256_set1_epi32(static_cast<int>(fourthByte));
  const uint8_t *y = rc->src[0], *cb = rc->src[1], *cr = rc->src[2];
  uint8_t* d = rc->dst[0];
  for (int i = 0; i < groups; ++i)
    StoreBgra(d + 128 * i, Convert32(k, y + 32 * i, cb + 16 * i, cr + 16 * i), fourth);
  FinishWithPortable<Lines::kPacked, 4>(rc, groups * 32, rest);
}

}  // namespace

void KaColor_Yuv420ToRgb32Row_AVX2(const KaColorRowContext* rc) {
  YuvToBgraRow(rc, 0, KaColor_Yuv420ToRgb32Row_SSE2);
}

void KaColor_Yuv420ToArgb32Row_AVX2(const KaColorRowContext* rc) {
  YuvToBgraRow(rc, rc->alpha, KaColor_Yuv420ToArgb32Row_SSE2);
}
