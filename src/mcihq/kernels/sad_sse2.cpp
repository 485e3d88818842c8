// SSE2 chroma SAD of an interleaved (NV12) area 4 pairs wide and 8 rows high,
// in the 128-bit registers: 8 bytes per row in the low half, even and odd
// rows summed in 16-bit lanes (at most 64 * 255 = 16320 in all).
#include <emmintrin.h>

#include "mcihq/kernels/mcihq_kernels.h"

extern "C" int32_t MciHqSadChroma4x8Nv12_SSE2(const uint8_t* a, const uint8_t*, int32_t sa,
                                              const uint8_t* b, const uint8_t*, int32_t sb) {
  const __m128i zero = _mm_setzero_si128();
  __m128i even = zero, odd = zero;
  for (int y = 0; y < 8; ++y) {
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + y * sa));
    const __m128i z = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + y * sb));
    const __m128i d =
        _mm_unpacklo_epi8(_mm_or_si128(_mm_subs_epu8(x, z), _mm_subs_epu8(z, x)), zero);
    if (y & 1)
      odd = _mm_add_epi16(odd, d);
    else
      even = _mm_add_epi16(even, d);
  }
  __m128i s = _mm_madd_epi16(_mm_add_epi16(even, odd), _mm_set1_epi16(1));
  s = _mm_add_epi32(s, _mm_srli_si128(s, 8));
  s = _mm_add_epi32(s, _mm_srli_si128(s, 4));
  return _mm_cvtsi128_si32(s);
}
