// The portable 16x16 median-blend family: one member per pair of quarter-pel
// positions, Bimed16_C_Ax<fxA>y<fyA>_Bx<fxB>y<fyB> at index (codeA << 4) | codeB.
#pragma once
#include "interp/common/kernel_records.h"
#include "interp/common/subpel_members.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TWEENER_DECLARE_BIMED16_C(a, b, c, d) \
  void TWEENER_BIMED_NAME(Bimed16_C, a, b, c, d)(const BlockJob* job);
TWEENER_BIMED_MEMBERS(TWEENER_DECLARE_BIMED16_C)
#undef TWEENER_DECLARE_BIMED16_C

#ifdef __cplusplus
}
#endif
