// The 256 SSE2 16x16 median-blend members, stamped from the one template in the
// order of the member list.
#include "interp/bimed_block_sse2.h"
#include "interp/bimed_sse2.h"

extern "C" {
#define TWEENER_DEFINE_BIMED16_SSE2(a, b, c, d)                            \
  void TWEENER_BIMED_NAME(Bimed16_SSE2, a, b, c, d)(const BlockJob* job) { \
    tweener::BimedBlockSse2<16, a, b, c, d>(job);                          \
  }
TWEENER_BIMED_MEMBERS(TWEENER_DEFINE_BIMED16_SSE2)
#undef TWEENER_DEFINE_BIMED16_SSE2
}
