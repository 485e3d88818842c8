// The one definition of the SSE2 median-blend families: per row, refA and
// refB sampled by the routes of their positions, the time blend of P1 and P2
// with weight lane x mod 8 for column x, and the byte median of the three.
// It reads the fields the portable members read, all eight weight lanes
// (unaligned) and the constant vectors; it writes only the block at dst.
#pragma once
#include "interp/sse2_pixels.h"

namespace tweener {

template <int B, int fxA, int fyA, int fxB, int fyB>
inline void BimedBlockSse2(const BlockJob* job) {
  using namespace sse2;
  const ptrdiff_t ss = job->src_stride, ds = job->dst_stride;
  const __m128i w64 = WeightLanes(job);
  uint8_t* dst = job->dst;
  const uint8_t *a = job->refA, *b = job->refB, *p1 = job->P1, *p2 = job->P2;
  for (int y = 0; y < B; ++y) {
    const __m128i pa = SampleRow<B, fxA, fyA>(a, ss);
    const __m128i pb = SampleRow<B, fxB, fyB>(b, ss);
    if constexpr (B == 8) {
      Store8(dst, Median(pa, pb, Blend8(Load8(p1), Load8(p2), w64)));
    } else {
      Store16(dst, Median(pa, pb, Blend16(Load16(p1), Load16(p2), w64)));
    }
    dst += ds;
    a += ss;
    b += ss;
    p1 += ss;
    p2 += ss;
  }
}

}  // namespace tweener
