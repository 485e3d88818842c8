// SSE2 horizontal kernels for 24- and 32-bit rows: two taps (two adjacent
// pixels) per step, the even taps' sums in the low lanes and the odd taps'
// in the high lanes, joined at the end.
#include <emmintrin.h>

#include "resample/row_kernel_util.h"
#include "resample/row_kernels.h"

namespace {

// Pixel a in 16-bit lanes 0..3 and pixel b in lanes 4..7 (a 24-bit pixel
// leaves its fourth lane 0). Reads exactly the two pixels.
template <int kBpp>
inline __m128i LoadTwo(const uint8_t* p) {
  const __m128i zero = _mm_setzero_si128();
  if (kBpp == 4)
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  const __m128i a = _mm_cvtsi32_si128(int(KaLoad24(p))),
                b = _mm_cvtsi32_si128(int(KaLoad24(p + 3)));
  return _mm_unpacklo_epi8(_mm_unpacklo_epi32(a, b), zero);
}

template <int kBpp>
inline __m128i LoadOne(const uint8_t* p) {
  const uint32_t v = kBpp == 4 ? KaLoad32(p) : KaLoad24(p);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
}

inline uint32_t Finish(__m128i sums16) {
  const __m128i r = _mm_srai_epi16(_mm_adds_epi16(sums16, _mm_set1_epi16(64)), 7);
  return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
}

template <int kBpp, bool kWide>
void HFilterPacked(int32_t dst_width, int32_t taps, const int16_t* coefs,
                   const int16_t* window_steps, const uint8_t* row, uint8_t* dst) {
  const __m128i zero = _mm_setzero_si128();
  const uint8_t* p = row;
  for (int32_t x = 0; x < dst_width; ++x, coefs += taps, dst += kBpp) {
    p += window_steps[x];
    const uint8_t* q = p;
    uint32_t out;
    if (!kWide) {
      __m128i acc = zero;
      int32_t j = 0;
      for (; j + 1 < taps; j += 2, q += 2 * kBpp) {
        const __m128i c =
            _mm_unpacklo_epi64(_mm_set1_epi16(coefs[j]), _mm_set1_epi16(coefs[j + 1]));
        acc = _mm_add_epi16(acc, _mm_mullo_epi16(LoadTwo<kBpp>(q), c));
      }
      if (j < taps)
        acc = _mm_add_epi16(acc, _mm_mullo_epi16(LoadOne<kBpp>(q), _mm_set1_epi16(coefs[j])));
      out = Finish(_mm_adds_epi16(acc, _mm_srli_si128(acc, 8)));
    } else {
      __m128i even = zero, odd = zero;
      int32_t j = 0;
      for (; j + 1 < taps; j += 2, q += 2 * kBpp) {
        const __m128i v = LoadTwo<kBpp>(q);
        even = _mm_add_epi32(even,
                             _mm_madd_epi16(_mm_unpacklo_epi16(v, zero), _mm_set1_epi32(coefs[j])));
        odd = _mm_add_epi32(
            odd, _mm_madd_epi16(_mm_unpackhi_epi16(v, zero), _mm_set1_epi32(coefs[j + 1])));
      }
      if (j < taps)
        even = _mm_add_epi32(even, _mm_madd_epi16(_mm_unpacklo_epi16(LoadOne<kBpp>(q), zero),
                                                  _mm_set1_epi32(coefs[j])));
      // The halves join at 32 bits: saturating each to int16 first would lose
      // a large even sum that the odd taps bring back into range.
      const __m128i sum = _mm_add_epi32(even, odd);
      out = Finish(_mm_packs_epi32(sum, sum));
    }
    if (kBpp == 4) KaStore32(dst, out);
    else KaStore24(dst, out);
  }
}

}  // namespace

KA_RESAMPLER_HFILTER(Resampler_HFilter24_SSE2) {
  HFilterPacked<3, false>(dst_width, taps, coefs, window_steps, row, dst);
}
KA_RESAMPLER_HFILTER(Resampler_HFilter24_SSE2_Wide) {
  HFilterPacked<3, true>(dst_width, taps, coefs, window_steps, row, dst);
}
KA_RESAMPLER_HFILTER(Resampler_HFilter32_SSE2) {
  HFilterPacked<4, false>(dst_width, taps, coefs, window_steps, row, dst);
}
KA_RESAMPLER_HFILTER(Resampler_HFilter32_SSE2_Wide) {
  HFilterPacked<4, true>(dst_width, taps, coefs, window_steps, row, dst);
}
