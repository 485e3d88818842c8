// SSSE3 8-bit horizontal kernels: the SSE2 walk with lanes joined by
// horizontal adds.
#include <tmmintrin.h>

#include "resample/hfilter8_x86.inl"

namespace {
struct JoinHadd {
  static constexpr bool kEight = true;  // see HFilter8Span
  static __m128i Four(__m128i a0, __m128i a1, __m128i a2, __m128i a3) {
    return _mm_hadd_epi32(_mm_hadd_epi32(a0, a1), _mm_hadd_epi32(a2, a3));
  }
  static __m128i Pairs(__m128i m01, __m128i m23) { return _mm_hadd_epi32(m01, m23); }
};
}  // namespace

KA_RESAMPLER_HFILTER8_FAMILY(SSSE3, JoinHadd, true)
