// The primitives on MMX registers that need the SSE integer extension (byte
// minimum and maximum, packed SAD, rounded average) and the SSE cache hints.
// The dispatch set installs them only under the SSE2 bit.
#include <stddef.h>
#include <xmmintrin.h>

#include "interp/common/block_rows.h"
#include "interp/mmx_pixels.h"
#include "interp/touch_range.h"
#include "interp/tweener_primitives.h"

using kasimd::Load64;
using kasimd::Store64;

namespace {

// Full-block SAD in groups of rows, the running sum tested after each group.
template <int B, int kRowsPerGroup>
inline int32_t SadBlockMmx(const uint8_t* cur, const uint8_t* ref, int32_t stride,
                           int32_t threshold) {
  const ptrdiff_t s = stride;
  int32_t sum = 0;
  // Both users sum four 8-byte SADs per group: 8x8 tests after every 4 rows, 16x16 after every 2.
  // A group is at most 4 * 8 * 255 = 8160, so the low 32 bits read from it hold the whole sum.
  for (int y = 0; y < B; y += kRowsPerGroup) {
    __m64 group = _mm_setzero_si64();
#pragma GCC unroll 4
    for (int r = 0; r < kRowsPerGroup; ++r) {
#pragma GCC unroll 2
      for (int x = 0; x < B; x += 8)
        group = _mm_add_pi32(group, _mm_sad_pu8(Load64(cur + x), Load64(ref + x)));
      cur += s;
      ref += s;
    }
    sum += _mm_cvtsi64_si32(group);
    // A sum equal to the threshold goes on; an early return is a partial sum, enough to reject the
    // candidate but not its full SAD.
    if (sum > threshold) return sum;
  }
  return sum;
}

}  // namespace

extern "C" {

// Leaves the MMX state in use, so TweenerEmms must run before any x87 floating-point code.
void TweenerBimedFullPel8_MMX(const BlockJob* job) {
  const __m64 w64 = tweener::mmx::WeightLanes(job);
  tweener::BlockRows r(job);
  for (int y = 0; y < 8; ++y, r.Next()) {
    const __m64 va = Load64(r.a), vb = Load64(r.b);
    const __m64 l = tweener::mmx::Blend8(Load64(r.p1), Load64(r.p2), w64);
    // Clamps l to the range between va and vb: for 10, 20 and l = 25, min(20, max(10, 25)) gives
    // 20.
    Store64(r.dst, _mm_min_pu8(_mm_max_pu8(va, vb), _mm_max_pu8(_mm_min_pu8(va, vb), l)));
  }
}

int32_t TweenerSad8x8_MMX(const uint8_t* cur, const uint8_t* ref, int32_t stride,
                          int32_t threshold) {
  return SadBlockMmx<8, 4>(cur, ref, stride, threshold);
}

int32_t TweenerSad16x16_MMX(const uint8_t* cur, const uint8_t* ref, int32_t stride,
                            int32_t threshold) {
  return SadBlockMmx<16, 2>(cur, ref, stride, threshold);
}

void TweenerAverageRow_SSE2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t count) {
  // Needed for negative counts: -5 would give steps = -1, and the tail loop would write from
  // dst[-8].
  if (count <= 0) return;
  const int32_t steps = count >> 3;
  for (int32_t i = 0; i < steps; ++i)
    Store64(dst + 8 * i, _mm_avg_pu8(Load64(a + 8 * i), Load64(b + 8 * i)));
  // The + 1 matches the rounding of _mm_avg_pu8, so 3 and 4 give 4 in both loops;
  // TweenerAverageRow_C truncates to 3.
  for (int32_t i = steps * 8; i < count; ++i) dst[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
}

void TweenerPrefetchRange(const uint8_t* p, int32_t bytes) {
  const int32_t pairs = tweener::TouchLinePairs(bytes);
  for (int32_t k = 0; k < pairs; ++k) {
    // Each pair is two hints 64 bytes apart; a prefetch does not fault, whatever the address.
    _mm_prefetch(reinterpret_cast<const char*>(p + 128 * k), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(p + 128 * k + 64), _MM_HINT_T0);
  }
}

void TweenerPrefetchRows8(const uint8_t* p, int32_t stride) {
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r)
    _mm_prefetch(reinterpret_cast<const char*>(p + r * stride), _MM_HINT_NTA);
}

void TweenerPrefetchRows16(const uint8_t* p, int32_t stride) {
#pragma GCC unroll 16
  // One hint per row requests only the cache line that holds the row's first byte.
  for (int r = 0; r < 16; ++r)
    _mm_prefetch(reinterpret_cast<const char*>(p + r * stride), _MM_HINT_NTA);
}

}  // extern "C"
