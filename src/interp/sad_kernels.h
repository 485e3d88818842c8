// The SAD families: one member per quarter-pel position and block size.
// Sad8_C_* and Sad16_C_* test the threshold after every row; Sad16_SSE2_*
// return the same values; Sad8_SSE2_* always return the full SAD.
#pragma once
#include "interp/common/kernel_records.h"
#include "interp/common/subpel_members.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TWEENER_DECLARE_SAD(prefix, fx, fy)                                           \
  int32_t TWEENER_SUBPEL_NAME(prefix, fx, fy)(const uint8_t* cur, const uint8_t* ref, \
                                              int32_t stride, int32_t threshold);
#define TWEENER_DECLARE_SAD8_C(fx, fy) TWEENER_DECLARE_SAD(Sad8_C, fx, fy)
#define TWEENER_DECLARE_SAD16_C(fx, fy) TWEENER_DECLARE_SAD(Sad16_C, fx, fy)
#define TWEENER_DECLARE_SAD8_SSE2(fx, fy) TWEENER_DECLARE_SAD(Sad8_SSE2, fx, fy)
#define TWEENER_DECLARE_SAD16_SSE2(fx, fy) TWEENER_DECLARE_SAD(Sad16_SSE2, fx, fy)
TWEENER_SUBPEL_MEMBERS(TWEENER_DECLARE_SAD8_C)
TWEENER_SUBPEL_MEMBERS(TWEENER_DECLARE_SAD16_C)
TWEENER_SUBPEL_MEMBERS(TWEENER_DECLARE_SAD8_SSE2)
TWEENER_SUBPEL_MEMBERS(TWEENER_DECLARE_SAD16_SSE2)
#undef TWEENER_DECLARE_SAD8_C
#undef TWEENER_DECLARE_SAD16_C
#undef TWEENER_DECLARE_SAD8_SSE2
#undef TWEENER_DECLARE_SAD16_SSE2
#undef TWEENER_DECLARE_SAD

#ifdef __cplusplus
}
#endif
