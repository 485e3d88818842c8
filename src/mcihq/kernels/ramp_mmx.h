// Cross-fade of 16-bit lanes on the MMX registers, for the SIMD stores and
// flushes: (w * old + (8 - w) * new + round) >> 3 with the weights of old
// and new in separate lane vectors. Internal linkage: only SIMD files use it.
#pragma once
#include <mmintrin.h>

namespace mcihq {
namespace {

inline __m64 FadeLanes(__m64 old16, __m64 new16, __m64 wOld, __m64 wNew, __m64 round) {
  const __m64 sum = _mm_add_pi16(_mm_mullo_pi16(old16, wOld), _mm_mullo_pi16(new16, wNew));
  return _mm_srli_pi16(_mm_add_pi16(sum, round), 3);
}

// Eight bytes faded with one weight for all of them.
inline __m64 FadeBytes(__m64 old8, __m64 new8, int w, int round) {
  const __m64 zero = _mm_setzero_si64();
  const __m64 wo = _mm_set1_pi16(static_cast<short>(w)),
              wn = _mm_set1_pi16(static_cast<short>(8 - w));
  const __m64 r = _mm_set1_pi16(static_cast<short>(round));
  const __m64 lo = FadeLanes(_mm_unpacklo_pi8(old8, zero), _mm_unpacklo_pi8(new8, zero), wo, wn, r);
  const __m64 hi = FadeLanes(_mm_unpackhi_pi8(old8, zero), _mm_unpackhi_pi8(new8, zero), wo, wn, r);
  return _mm_packs_pu16(lo, hi);
}

}  // namespace
}  // namespace mcihq
