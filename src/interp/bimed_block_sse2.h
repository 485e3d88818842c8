// The one definition of the SSE2 median-blend families: per row, refA and
// refB sampled by the routes of their positions, the time blend of P1 and P2
// with weight lane x mod 8 for column x, and the byte median of the three.
// It reads the fields the portable members read, all eight weight lanes
// (unaligned) and the constant vectors; it writes only the block at dst.
#pragma once
#include "interp/common/block_rows.h"
#include "interp/sse2_pixels.h"

namespace tweener {

template <int B, int fxA, int fyA, int fxB, int fyB>
inline void BimedBlockSse2(const BlockJob* job) {
  using namespace sse2;
  const __m128i w64 = WeightLanes(job);
  BlockRows r(job);
  for (int y = 0; y < B; ++y, r.Next()) {
    const __m128i pa = SampleRow<B, fxA, fyA>(r.a, r.ss);
    const __m128i pb = SampleRow<B, fxB, fyB>(r.b, r.ss);
    if constexpr (B == 8) {
      Store8(r.dst, Median(pa, pb, Blend8(Load8(r.p1), Load8(r.p2), w64)));
    } else {
      Store16(r.dst, Median(pa, pb, Blend16(Load16(r.p1), Load16(r.p2), w64)));
    }
  }
}

}  // namespace tweener
