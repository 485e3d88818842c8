#include "interp/sad_kernels.h"
extern "C" {
#define F8(fx, fy) \
  int32_t TWEENER_SUBPEL_NAME(Sad8_SSE2, fx, fy)(const uint8_t* c, const uint8_t* r, int32_t s, int32_t) { return TWEENER_SUBPEL_NAME(Sad8_C, fx, fy)(c, r, s, 0x7FFFFFFF); }
#define F16(fx, fy) \
  int32_t TWEENER_SUBPEL_NAME(Sad16_SSE2, fx, fy)(const uint8_t* c, const uint8_t* r, int32_t s, int32_t t) { return TWEENER_SUBPEL_NAME(Sad16_C, fx, fy)(c, r, s, t); }
TWEENER_SUBPEL_MEMBERS(F8)
TWEENER_SUBPEL_MEMBERS(F16)
}
