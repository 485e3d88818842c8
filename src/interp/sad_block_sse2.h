// The one definition of the SSE2 SAD families: per row the predicted samples
// by the routes of the position, one packed SAD per 8 bytes into 64-bit
// lanes. With kEarlyExit the running total is tested after every row, like
// the portable members; without it the full SAD is returned.
#pragma once
#include "interp/sse2_pixels.h"

namespace tweener {

template <int B, int fx, int fy, bool kEarlyExit>
inline int32_t SadBlockSse2(const uint8_t* cur, const uint8_t* ref, int32_t stride,
                            int32_t threshold) {
  using namespace sse2;
  const ptrdiff_t s = stride;
  __m128i total = _mm_setzero_si128();
  for (int y = 0; y < B; ++y) {
    const __m128i pred = SampleRow<B, fx, fy>(ref, s);
    if constexpr (B == 8) {
      // Only the low 8 bytes are samples; the low lane holds their SAD.
      total = _mm_add_epi64(total, _mm_sad_epu8(pred, Load8(cur)));
    } else {
      total = _mm_add_epi64(total, _mm_sad_epu8(pred, Load16(cur)));
      if constexpr (kEarlyExit) {
        const int32_t sum = _mm_cvtsi128_si32(_mm_add_epi64(total, _mm_srli_si128(total, 8)));
        if (sum > threshold) return sum;
      }
    }
    cur += s;
    ref += s;
  }
  if constexpr (B == 16) total = _mm_add_epi64(total, _mm_srli_si128(total, 8));
  return _mm_cvtsi128_si32(total);
}

}  // namespace tweener
