// The one definition of the portable median-blend families: a member for
// block size B and positions (fxA, fyA), (fxB, fyB) writes, per pixel,
// median(A', B', L8), A' and B' the sub-pel samples of refA and refB and L8
// the low 8 bits of the time blend of P1 and P2 with lane 0 of the weight.
// It reads the dst pointer (never the samples there), the four sources,
// both strides and weight lane 0, nothing else, and writes only the B x B
// block at dst.
#pragma once
#include "interp/common/block_rows.h"
#include "interp/common/subpel_sample.h"

namespace tweener {

template <int B, int fxA, int fyA, int fxB, int fyB>
inline void BimedBlockC(const BlockJob* job) {
  static_assert(B == 8 || B == 16, "8x8 and 16x16 blocks");
  const int w = job->weight[0];
  BlockRows r(job);
  for (int y = 0; y < B; ++y, r.Next()) {
    // Each row runs as straight-line halves of 8 pixels: the 8 blend values
    // first, then the two predictions and the median of each pixel.
    for (int h = 0; h < B; h += 8) {
      int l[8];
#pragma GCC unroll 8
      for (int x = 0; x < 8; ++x) l[x] = BlendLow8(r.p1[h + x], r.p2[h + x], w);
#pragma GCC unroll 8
      for (int x = 0; x < 8; ++x)
        r.dst[h + x] = static_cast<uint8_t>(MedianOf(SampleQpel<fxA, fyA>(r.a, r.ss, h + x),
                                                     SampleQpel<fxB, fyB>(r.b, r.ss, h + x), l[x]));
    }
  }
}

}  // namespace tweener
