// The 256 portable 16x16 median-blend members, stamped from the one template in
// the order of the member list.
#include "interp/kernels16/bimed16_c.h"

#include "interp/common/bimed_c.h"

extern "C" {
#define TWEENER_DEFINE_BIMED16_C(a, b, c, d)                            \
  void TWEENER_BIMED_NAME(Bimed16_C, a, b, c, d)(const BlockJob* job) { \
    tweener::BimedBlockC<16, a, b, c, d>(job);                          \
  }
TWEENER_BIMED_MEMBERS(TWEENER_DEFINE_BIMED16_C)
#undef TWEENER_DEFINE_BIMED16_C
}
