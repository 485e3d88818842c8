// Eight half-pel samples at once with the byte-average instruction of SSE:
// the same values as mcihq::HalfPel. Internal linkage; SSE files only.
#pragma once
#include <xmmintrin.h>

#include "platform/simd/mmx_memory.h"

namespace mcihq {
namespace {

template <int kHx, int kHy>
inline __m64 HalfPel8(const uint8_t* s, int32_t pitch, int step) {
  using kasimd::Load64;
  const __m64 a = Load64(s);
  if (kHx && kHy)
    return _mm_avg_pu8(_mm_avg_pu8(a, Load64(s + step)),
                       _mm_avg_pu8(Load64(s + pitch), Load64(s + pitch + step)));
  if (kHx) return _mm_avg_pu8(a, Load64(s + step));
  if (kHy) return _mm_avg_pu8(a, Load64(s + pitch));
  return a;
}

}  // namespace
}  // namespace mcihq
