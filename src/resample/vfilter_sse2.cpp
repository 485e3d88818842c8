// SSE2 vertical row kernels. A row is a run of width x bytes-per-pixel bytes,
// so one walk serves 8-, 24- and 32-bit planes: 16 and 8 bytes at a time,
// then 4, then the last 1 to 3 bytes one by one, never touching a byte past
// the row.
#include <emmintrin.h>

#include "resample/row_kernel_util.h"
#include "resample/row_kernels.h"

namespace {

template <int kBytes>
inline __m128i LoadN(const uint8_t* p) {
  if (kBytes == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if (kBytes == 8) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_cvtsi32_si128(int(KaLoad32(p)));
}

template <int kBytes>
inline void StoreN(uint8_t* p, __m128i v) {
  if (kBytes == 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  else if (kBytes == 8) _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  else KaStore32(p, uint32_t(_mm_cvtsi128_si32(v)));
}

inline __m128i Round16(__m128i sums) { return _mm_srai_epi16(_mm_adds_epi16(sums, _mm_set1_epi16(64)), 7); }

// 16-bit lanes: products keep their low 16 bits and sums wrap, as the axis's
// wide flag allows.
template <int kBytes>
inline __m128i Group16(const uint8_t* p, int32_t taps, const int16_t* coefs, const int32_t* row_steps) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lo = zero, hi = zero;
  for (int32_t j = 0; j < taps; ++j) {
    const __m128i v = LoadN<kBytes>(p);
    const __m128i c = _mm_set1_epi16(coefs[j]);
    lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), c));
    if (kBytes == 16) hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), c));
    if (j + 1 < taps) p += row_steps[j];
  }
  return _mm_packus_epi16(Round16(lo), Round16(hi));
}

// 32-bit lanes: two taps per multiply-add, rows interleaved pairwise; the
// exact sums are saturated to int16 once at the end.
template <int kBytes>
inline __m128i Group32(const uint8_t* p, int32_t taps, const int16_t* coefs, const int32_t* row_steps) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
  int32_t j = 0;
  for (; j < taps; j += 2) {
    const __m128i va = LoadN<kBytes>(p);
    __m128i vb = zero;
    uint32_t pair = uint16_t(coefs[j]);
    if (j + 1 < taps) {
      p += row_steps[j];
      vb = LoadN<kBytes>(p);
      pair |= uint32_t(uint16_t(coefs[j + 1])) << 16;
      if (j + 2 < taps) p += row_steps[j + 1];
    }
    const __m128i c = _mm_set1_epi32(int(pair));
    const __m128i la = _mm_unpacklo_epi8(va, zero), lb = _mm_unpacklo_epi8(vb, zero);
    a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi16(la, lb), c));
    a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi16(la, lb), c));
    if (kBytes == 16) {
      const __m128i ha = _mm_unpackhi_epi8(va, zero), hb = _mm_unpackhi_epi8(vb, zero);
      a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi16(ha, hb), c));
      a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi16(ha, hb), c));
    }
  }
  return _mm_packus_epi16(Round16(_mm_packs_epi32(a0, a1)), Round16(_mm_packs_epi32(a2, a3)));
}

template <bool kWide, int kBytes>
inline void Group(const uint8_t* p, int32_t taps, const int16_t* coefs, const int32_t* row_steps, uint8_t* dst) {
  StoreN<kBytes>(dst, kWide ? Group32<kBytes>(p, taps, coefs, row_steps) : Group16<kBytes>(p, taps, coefs, row_steps));
}

template <bool kWide>
void VFilterBytes(int32_t bytes, int32_t taps, const int16_t* coefs, const int32_t* row_steps,
                  const uint8_t* src, uint8_t* dst) {
  int32_t at = 0;
  for (; at + 16 <= bytes; at += 16) Group<kWide, 16>(src + at, taps, coefs, row_steps, dst + at);
  if (at + 8 <= bytes) {
    Group<kWide, 8>(src + at, taps, coefs, row_steps, dst + at);
    at += 8;
  }
  if (at + 4 <= bytes) {
    Group<kWide, 4>(src + at, taps, coefs, row_steps, dst + at);
    at += 4;
  }
  for (; at < bytes; ++at) dst[at] = KaVerticalByte<kWide>(src + at, taps, coefs, row_steps);
}

}  // namespace

KA_RESAMPLER_VFILTER(Resampler_VFilter8_SSE2) { VFilterBytes<false>(width, taps, coefs, row_steps, src, dst); }
KA_RESAMPLER_VFILTER(Resampler_VFilter8_SSE2_Wide) { VFilterBytes<true>(width, taps, coefs, row_steps, src, dst); }
KA_RESAMPLER_VFILTER(Resampler_VFilter24_SSE2) { VFilterBytes<false>(width * 3, taps, coefs, row_steps, src, dst); }
KA_RESAMPLER_VFILTER(Resampler_VFilter24_SSE2_Wide) { VFilterBytes<true>(width * 3, taps, coefs, row_steps, src, dst); }
KA_RESAMPLER_VFILTER(Resampler_VFilter32_SSE2) { VFilterBytes<false>(width * 4, taps, coefs, row_steps, src, dst); }
KA_RESAMPLER_VFILTER(Resampler_VFilter32_SSE2_Wide) { VFilterBytes<true>(width * 4, taps, coefs, row_steps, src, dst); }
