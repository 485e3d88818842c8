// Unaligned 8-byte loads and stores for the MMX-register kernels, and the
// weighted blend they share: (new * a + old * b + 4) >> 3 per byte.
#pragma once
#include <mmintrin.h>
#include <stdint.h>

#include "platform/simd/mmx_memory.h"

namespace kmad_simd {

inline __m64 Load8(const uint8_t* p) { return kasimd::Load64(p); }
inline void Store8(uint8_t* p, __m64 v) { kasimd::Store64(p, v); }

// Four 16-bit lanes.
inline __m64 Words(int a, int b, int c, int d) { return _mm_setr_pi16(a, b, c, d); }

// Blends eight bytes with per-byte weights for the new value (`a_lo` for
// bytes 0-3, `a_hi` for bytes 4-7, as 16-bit lanes); the old value gets 8 - a.
inline __m64 Blend8(__m64 new_v, __m64 old_v, __m64 a_lo, __m64 a_hi) {
  const __m64 zero = _mm_setzero_si64();
  const __m64 eight = _mm_set1_pi16(8), four = _mm_set1_pi16(4);
  const __m64 b_lo = _mm_sub_pi16(eight, a_lo), b_hi = _mm_sub_pi16(eight, a_hi);
  __m64 lo = _mm_add_pi16(_mm_mullo_pi16(_mm_unpacklo_pi8(new_v, zero), a_lo),
                          _mm_mullo_pi16(_mm_unpacklo_pi8(old_v, zero), b_lo));
  __m64 hi = _mm_add_pi16(_mm_mullo_pi16(_mm_unpackhi_pi8(new_v, zero), a_hi),
                          _mm_mullo_pi16(_mm_unpackhi_pi8(old_v, zero), b_hi));
  lo = _mm_srli_pi16(_mm_add_pi16(lo, four), 3);
  hi = _mm_srli_pi16(_mm_add_pi16(hi, four), 3);
  return _mm_packs_pu16(lo, hi);
}

}  // namespace kmad_simd
