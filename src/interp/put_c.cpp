// The portable sub-pel block copies: refA sampled at the member's position
// into the block at dst.
#include "interp/put_kernels.h"

#include "interp/common/put_c.h"

using tweener::PutBlockC;

extern "C" {
#define TWEENER_DEFINE_PUT8_C(fx, fy) \
  void TWEENER_SUBPEL_NAME(Put8_C, fx, fy)(const BlockJob* job) { PutBlockC<8, fx, fy>(job); }
#define TWEENER_DEFINE_PUT16_C(fx, fy) \
  void TWEENER_SUBPEL_NAME(Put16_C, fx, fy)(const BlockJob* job) { PutBlockC<16, fx, fy>(job); }
TWEENER_SUBPEL_MEMBERS(TWEENER_DEFINE_PUT8_C)
TWEENER_SUBPEL_MEMBERS(TWEENER_DEFINE_PUT16_C)
}
