// The 256 portable 8x8 median-blend members, stamped from the one template in
// the order of the member list.
#include "interp/kernels8/bimed8_c.h"

#include "interp/common/bimed_c.h"

extern "C" {
#define TWEENER_DEFINE_BIMED8_C(a, b, c, d)                            \
  void TWEENER_BIMED_NAME(Bimed8_C, a, b, c, d)(const BlockJob* job) { \
    tweener::BimedBlockC<8, a, b, c, d>(job);                          \
  }
TWEENER_BIMED_MEMBERS(TWEENER_DEFINE_BIMED8_C)
#undef TWEENER_DEFINE_BIMED8_C
}
