// The portable sub-pel block copies: refA sampled at the member's position
// into the block at dst.
#include "interp/put_kernels.h"

#include <stddef.h>

#include "interp/common/subpel_sample.h"

namespace {

template <int B, int fx, int fy>
inline void PutBlockC(const BlockJob* job) {
  const ptrdiff_t ss = job->src_stride, ds = job->dst_stride;
  const uint8_t* s = job->refA;
  uint8_t* d = job->dst;
  for (int y = 0; y < B; ++y) {
#pragma GCC unroll 16
    for (int x = 0; x < B; ++x) d[x] = static_cast<uint8_t>(tweener::SampleQpel<fx, fy>(s, ss, x));
    s += ss;
    d += ds;
  }
}

}  // namespace

extern "C" {
#define TWEENER_DEFINE_PUT8_C(fx, fy) \
  void TWEENER_SUBPEL_NAME(Put8_C, fx, fy)(const BlockJob* job) { PutBlockC<8, fx, fy>(job); }
#define TWEENER_DEFINE_PUT16_C(fx, fy) \
  void TWEENER_SUBPEL_NAME(Put16_C, fx, fy)(const BlockJob* job) { PutBlockC<16, fx, fy>(job); }
TWEENER_SUBPEL_MEMBERS(TWEENER_DEFINE_PUT8_C)
TWEENER_SUBPEL_MEMBERS(TWEENER_DEFINE_PUT16_C)
}
