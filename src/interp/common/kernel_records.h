// The records and function types that the frame interpolator shares with its
// pixel kernels: the argument block of one block kernel, the sub-pel code
// that indexes every kernel table, and the signatures that let one table hold
// any member of a family.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Packed quarter-pel position of one reference: 4 * fx + fy, fx the
// horizontal and fy the vertical fraction (0..3). A kernel of two references
// is indexed by (codeA << 4) | codeB.
typedef uint32_t SubpelCode;

// Argument block of the block kernels and block primitives. The renderer
// fills it; a kernel only reads it, and reads only the fields its own
// contract names.
typedef struct BlockJob {
  uint8_t* dst;           // top-left pixel of the output block (written, never read)
  const uint8_t* refA;    // integer-pel top-left of the earlier picture's displaced window
  const uint8_t* refB;    // integer-pel top-left of the later picture's displaced window
  const uint8_t* P1;      // the block's own position in the earlier picture
  const uint8_t* P2;      // the block's own position in the later picture
  int32_t dst_stride;     // bytes from one output row to the next
  int32_t src_stride;     // bytes from one row to the next, for all four sources
  uint32_t kernel_index;  // (codeA << 4) | codeB: picks the kernel; no kernel reads it
  // w = 256 - timefraction_x256 in every lane, the weight of P1 in 256ths.
  // Portable kernels read lane 0, SSE2 kernels all eight (column x uses lane
  // x mod 8), MMX kernels lanes 0..3. The record is not 16-byte aligned for
  // the kernels' sake: SIMD members load the lanes unaligned.
  int16_t weight[8];
} BlockJob;

// Every median blend, sub-pel block copy and block primitive.
typedef void (*BlockKernel)(const BlockJob* job);

// Cost of one candidate: SAD of the current block against the reference at
// the member's sub-pel position. Members of the early-exit kind return as
// soon as a row leaves the running sum above `threshold`.
typedef int32_t (*SadKernel)(const uint8_t* cur, const uint8_t* ref, int32_t stride,
                             int32_t threshold);

// Row operations: plain pointers and a sample count, no strides.
typedef void (*RowBlendKernel)(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t w,
                               int32_t count);
typedef void (*FieldRowInterpKernel)(uint8_t* dst, const uint8_t* a, const uint8_t* b,
                                     const uint8_t* c, int32_t w, int32_t count);
typedef void (*RowBlendDeinterleaveKernel)(uint8_t* even_dst, uint8_t* odd_dst, const uint8_t* a,
                                           const uint8_t* b, int32_t w, int32_t count);
typedef void (*RowAverageKernel)(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t count);
typedef void (*RowCopyKernel)(uint8_t* dst, const uint8_t* src, int32_t count);
typedef void (*DeinterleaveRowKernel)(uint8_t* even_dst, uint8_t* odd_dst, const uint8_t* src,
                                      int32_t count);

// Cache hints and the memory touch.
typedef void (*PrefetchRowsKernel)(const uint8_t* p, int32_t stride);
typedef void (*ByteRangeKernel)(const uint8_t* p, int32_t bytes);
// End of a stretch of SIMD work.
typedef void (*EndSimdHook)(void);

#ifdef __cplusplus
}
#endif
