#include "interp/bimed_sse2.h"
#include "interp/kernels16/bimed16_c.h"
extern "C" {
#define F(a, b, c, d) \
  void TWEENER_BIMED_NAME(Bimed16_SSE2, a, b, c, d)(const BlockJob* job) { TWEENER_BIMED_NAME(Bimed16_C, a, b, c, d)(job); }
TWEENER_BIMED_MEMBERS(F)
}
