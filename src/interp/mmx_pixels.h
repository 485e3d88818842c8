// MMX building blocks of the interpolator's primitives: the time blend of 8
// bytes on four 16-bit lanes. Only for files built with MMX flags; the
// caller's end-of-SIMD hook clears the MMX state.
#pragma once
#include <mmintrin.h>
#include <stdint.h>

#include "interp/common/kernel_records.h"
#include "platform/simd/mmx_memory.h"

namespace tweener {
namespace mmx {

// Weight lanes 0..3 times 64 (column x uses lane x mod 4).
inline __m64 WeightLanes(const BlockJob* job) {
  return _mm_slli_pi16(kasimd::Load64(job->weight), 6);
}
// The low 16 bits of w in all four lanes, times 64.
inline __m64 WeightLanes(int32_t w) {
  return _mm_slli_pi16(_mm_set1_pi16(static_cast<short>(w)), 6);
}

// b + the high 16 bits of ((a - b) * 4) * (w * 64): b + floor((a - b) w / 256)
// for 0 <= w <= 511.
inline __m64 BlendWide(__m64 a, __m64 b, __m64 w64) {
  return _mm_add_pi16(b, _mm_mulhi_pi16(_mm_slli_pi16(_mm_sub_pi16(a, b), 2), w64));
}
// The blend of 8 bytes, packed with unsigned saturation.
inline __m64 Blend8(__m64 a, __m64 b, __m64 w64) {
  const __m64 z = _mm_setzero_si64();
  return _mm_packs_pu16(BlendWide(_mm_unpacklo_pi8(a, z), _mm_unpacklo_pi8(b, z), w64),
                        BlendWide(_mm_unpackhi_pi8(a, z), _mm_unpackhi_pi8(b, z), w64));
}

}  // namespace mmx
}  // namespace tweener
