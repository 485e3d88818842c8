// The cross-fade of eight bytes shared by the MMX block blend and the SSE band
// blend: (wOld x old + wNew x new + 3) >> 3 per byte, weights as words for
// the low and the high four bytes.
#pragma once
#include <mmintrin.h>

namespace superres_simd {

inline __m64 Fade8(__m64 old, __m64 fresh, __m64 oldLo, __m64 oldHi, __m64 newLo, __m64 newHi) {
  const __m64 zero = _mm_setzero_si64(), three = _mm_set1_pi16(3);
  const __m64 lo = _mm_srli_pi16(
      _mm_add_pi16(_mm_add_pi16(_mm_mullo_pi16(_mm_unpacklo_pi8(old, zero), oldLo),
                                _mm_mullo_pi16(_mm_unpacklo_pi8(fresh, zero), newLo)),
                   three),
      3);
  const __m64 hi = _mm_srli_pi16(
      _mm_add_pi16(_mm_add_pi16(_mm_mullo_pi16(_mm_unpackhi_pi8(old, zero), oldHi),
                                _mm_mullo_pi16(_mm_unpackhi_pi8(fresh, zero), newHi)),
                   three),
      3);
  return _mm_packs_pu16(lo, hi);
}

}  // namespace superres_simd
