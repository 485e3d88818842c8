// The SSE2 median-blend families, 8x8 and 16x16: one member per pair of
// quarter-pel positions. For equal weight lanes within 0..256 each writes
// the bytes of its portable twin of the same index.
#pragma once
#include "interp/common/kernel_records.h"
#include "interp/common/subpel_members.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TWEENER_DECLARE_BIMED8_SSE2(a, b, c, d) \
  void TWEENER_BIMED_NAME(Bimed8_SSE2, a, b, c, d)(const BlockJob* job);
#define TWEENER_DECLARE_BIMED16_SSE2(a, b, c, d) \
  void TWEENER_BIMED_NAME(Bimed16_SSE2, a, b, c, d)(const BlockJob* job);
TWEENER_BIMED_MEMBERS(TWEENER_DECLARE_BIMED8_SSE2)
TWEENER_BIMED_MEMBERS(TWEENER_DECLARE_BIMED16_SSE2)
#undef TWEENER_DECLARE_BIMED8_SSE2
#undef TWEENER_DECLARE_BIMED16_SSE2

#ifdef __cplusplus
}
#endif
