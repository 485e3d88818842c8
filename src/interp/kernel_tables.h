// The constant tables through which the interpolator reaches its sub-pel
// kernels. Each family has a quarter-, a half- and a full-pel table filled by
// one rule: quarter entry j holds member j; half entry j holds member j & 0xA
// (one reference) or j & 0xAA (two references), each fraction rounded down
// to the half-pel grid; every full entry holds member 0. A lookup with any
// code is therefore valid, and the precision of a call is a change of table,
// never a branch in a kernel.
#pragma once
#include "interp/common/kernel_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// Row order of the portable tables: full, half, quarter.
enum {
  TWEENER_C_ROW_FULL = 0,
  TWEENER_C_ROW_HALF = 1,
  TWEENER_C_ROW_QUARTER = 2,
};

// Row order of the SSE2 tables: quarter, half, full.
enum {
  TWEENER_SSE2_ROW_QUARTER = 0,
  TWEENER_SSE2_ROW_HALF = 1,
  TWEENER_SSE2_ROW_FULL = 2,
};

// 1730 kernel pointers of the portable members, in this order.
typedef struct TweenerKernelTablesC {
  BlockKernel put8[3][16];     // full, half, quarter
  BlockKernel put16[3][16];
  BlockKernel bimed8[3][256];
  BlockKernel bimed16[3][256];
  SadKernel sad8_full_block;   // Sad8_C_x0y0
  SadKernel sad16_full_block;  // Sad16_C_x0y0
  SadKernel sad8[3][16];
  SadKernel sad16[3][16];
} TweenerKernelTablesC;

// 816 kernel pointers per block size of the SSE2 members.
typedef struct BimedSadTableSSE2 {
  BlockKernel bimed[3][256];  // quarter, half, full
  SadKernel sad[3][16];       // quarter, half, full
} BimedSadTableSSE2;

extern const TweenerKernelTablesC TweenerKernelTables_C;
extern const BimedSadTableSSE2 BimedSadTable8_SSE2;   // BIMED8_SSE2 and SAD8_SSE2
extern const BimedSadTableSSE2 BimedSadTable16_SSE2;  // BIMED16_SSE2 and SAD16_SSE2

#ifdef __cplusplus
}

static_assert(sizeof(TweenerKernelTablesC) == 1730 * sizeof(void*),
              "portable tables hold 1730 pointers");
static_assert(sizeof(BimedSadTableSSE2) == 816 * sizeof(void*), "SSE2 tables hold 816 pointers");
#endif
