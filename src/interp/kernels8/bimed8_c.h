// The portable 8x8 median-blend family: one member per pair of quarter-pel
// positions, Bimed8_C_Ax<fxA>y<fyA>_Bx<fxB>y<fyB> at index (codeA << 4) | codeB.
#pragma once
#include "interp/common/kernel_records.h"
#include "interp/common/subpel_members.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TWEENER_DECLARE_BIMED8_C(a, b, c, d) \
  void TWEENER_BIMED_NAME(Bimed8_C, a, b, c, d)(const BlockJob* job);
TWEENER_BIMED_MEMBERS(TWEENER_DECLARE_BIMED8_C)
#undef TWEENER_DECLARE_BIMED8_C

#ifdef __cplusplus
}
#endif
