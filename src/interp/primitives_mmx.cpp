// The MMX-register forms of the row blend, block blends, block copies and row
// copy, and the end-of-SIMD hook that clears the MMX state after them.
#include <stddef.h>

#include "interp/common/block_rows.h"
#include "interp/common/subpel_sample.h"
#include "interp/mmx_pixels.h"
#include "interp/tweener_primitives.h"

using kasimd::Load64;
using kasimd::Store64;
using tweener::mmx::Blend8;
using tweener::mmx::WeightLanes;

namespace {

template <int B>
inline void BlendBlockMmx(const BlockJob* job) {
  const __m64 w64 = WeightLanes(job);
  tweener::BlockRows r(job);
  for (int y = 0; y < B; ++y, r.Next()) {
    Store64(r.dst, Blend8(Load64(r.a), Load64(r.b), w64));
    if constexpr (B == 16) Store64(r.dst + 8, Blend8(Load64(r.a + 8), Load64(r.b + 8), w64));
  }
}

// Two rows per step, 8 bytes per move, fully unrolled.
template <int B>
inline void CopyBlockMmx(const BlockJob* job) {
  const ptrdiff_t ss = job->src_stride, ds = job->dst_stride;
  const uint8_t* s = job->refA;
  uint8_t* d = job->dst;
#pragma GCC unroll 8
  for (int y = 0; y < B; y += 2) {
#pragma GCC unroll 2
    for (int x = 0; x < B; x += 8) {
      const __m64 r0 = Load64(s + x), r1 = Load64(s + ss + x);
      Store64(d + x, r0);
      Store64(d + ds + x, r1);
    }
    s += 2 * ss;
    d += 2 * ds;
  }
}

}  // namespace

extern "C" {

void TweenerBlendRow_MMX(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t w,
                         int32_t count) {
  if (count < 8) {
    // No whole step fits: a step over "the last 8 bytes" would start before
    // the row. Such rows are blended byte by byte instead.
    for (int32_t i = 0; i < count; ++i)
      dst[i] = static_cast<uint8_t>(tweener::BlendLow8(a[i], b[i], w));
    return;
  }
  const __m64 w64 = WeightLanes(w);
  const int32_t steps = count >> 3;
  for (int32_t i = 0; i < steps; ++i)
    Store64(dst + 8 * i, Blend8(Load64(a + 8 * i), Load64(b + 8 * i), w64));
  if (count & 7) {
    // One more step over the last 8 bytes, recomputing a few with the same values.
    const int32_t last = count - 8;
    Store64(dst + last, Blend8(Load64(a + last), Load64(b + last), w64));
  }
}

void TweenerBlend8x8_MMX(const BlockJob* job) { BlendBlockMmx<8>(job); }
void TweenerBlend16x16_MMX(const BlockJob* job) { BlendBlockMmx<16>(job); }
void TweenerCopy8x8_MMX(const BlockJob* job) { CopyBlockMmx<8>(job); }
void TweenerCopy16x16_MMX(const BlockJob* job) { CopyBlockMmx<16>(job); }

void TweenerCopyRow_MMX(uint8_t* dst, const uint8_t* src, int32_t count) {
  if (count <= 0) return;
  const int32_t steps = count >> 3;
  for (int32_t i = 0; i < steps; ++i) Store64(dst + 8 * i, Load64(src + 8 * i));
  for (int32_t i = steps * 8; i < count; ++i) dst[i] = src[i];
}

void TweenerEmms(void) { _mm_empty(); }

}  // extern "C"
