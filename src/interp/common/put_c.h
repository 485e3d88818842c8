// The one definition of the portable sub-pel block copies: refA sampled at
// (fx, fy) into the B x B block at dst. At (0, 0) it is the plain block copy.
#pragma once
#include "interp/common/block_rows.h"
#include "interp/common/subpel_sample.h"

namespace tweener {

template <int B, int fx, int fy>
inline void PutBlockC(const BlockJob* job) {
  BlockRows r(job);
  for (int y = 0; y < B; ++y, r.Next()) {
#pragma GCC unroll 16
    for (int x = 0; x < B; ++x) r.dst[x] = static_cast<uint8_t>(SampleQpel<fx, fy>(r.a, r.ss, x));
  }
}

}  // namespace tweener
