// The sub-pel block copies: one portable member per quarter-pel position and
// block size, reading refA and writing dst, nothing else.
#pragma once
#include "interp/common/kernel_records.h"
#include "interp/common/subpel_members.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TWEENER_DECLARE_PUT8_C(fx, fy) \
  void TWEENER_SUBPEL_NAME(Put8_C, fx, fy)(const BlockJob* job);
#define TWEENER_DECLARE_PUT16_C(fx, fy) \
  void TWEENER_SUBPEL_NAME(Put16_C, fx, fy)(const BlockJob* job);
TWEENER_SUBPEL_MEMBERS(TWEENER_DECLARE_PUT8_C)
TWEENER_SUBPEL_MEMBERS(TWEENER_DECLARE_PUT16_C)
#undef TWEENER_DECLARE_PUT8_C
#undef TWEENER_DECLARE_PUT16_C

#ifdef __cplusplus
}
#endif
