// The fixed pixel operations of the interpolator's dispatch set: row
// operations, 8x8 and 16x16 block operations on a BlockJob, full-block SADs,
// cache hints and the end-of-SIMD hook, each in its portable form and, where
// one exists, on MMX or SSE2 registers.
//
// Weights are in 256ths and used without clamping; the portable forms keep
// the low 8 bits of a result outside 0..255. The SIMD forms give the bytes of
// their portable twins for weights 0..256 (with equal lanes for the block
// forms); the MMX-register forms leave the MMX state to the end-of-SIMD hook.
#pragma once
#include "interp/common/kernel_records.h"

#ifdef __cplusplus
extern "C" {
#endif

// Row operations (counts of 0 or less write nothing unless noted).
void TweenerBlendRow_C(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t w, int32_t count);
void TweenerFieldRowInterp_C(uint8_t* dst, const uint8_t* a, const uint8_t* b, const uint8_t* c,
                             int32_t w, int32_t count);
void TweenerBlendDeinterleaveRow_C(uint8_t* even_dst, uint8_t* odd_dst, const uint8_t* a,
                                   const uint8_t* b, int32_t w, int32_t count);
void TweenerAverageRow_C(uint8_t* dst, const uint8_t* a, const uint8_t* b,
                         int32_t count);  // rounds down
void TweenerAverageRow_SSE2(uint8_t* dst, const uint8_t* a, const uint8_t* b,
                            int32_t count);  // rounds up
void TweenerCopyRow_C(uint8_t* dst, const uint8_t* src, int32_t count);
void TweenerCopyRow_MMX(uint8_t* dst, const uint8_t* src, int32_t count);
void TweenerDeinterleaveRow_C(uint8_t* even_dst, uint8_t* odd_dst, const uint8_t* src,
                              int32_t count);

// Row blends on vector registers: whole steps from the start, then one step
// over the last step-size bytes, so count must be 0 or at least 8 (MMX) or
// 16 (SSE2), and dst must overlap neither source.
void TweenerBlendRow_MMX(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t w,
                         int32_t count);
void TweenerBlendRow_SSE2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t w,
                          int32_t count);
// Streaming stores for the whole steps, which need dst 16-byte aligned (an
// unaligned dst gets ordinary stores). Ends with a store fence, so the row
// is visible to any thread the picture is handed to next.
void TweenerBlendRowNT_SSE2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t w,
                            int32_t count);

// Block operations. Blend: refB + ((refA - refB) * w) >> 8. Copy: refA.
// Full-pel median: median(refA, refB, (P1 * w + P2 * (256 - w)) >> 8).
void TweenerBlend8x8_C(const BlockJob* job);
void TweenerBlend16x16_C(const BlockJob* job);
void TweenerBlend8x8_MMX(const BlockJob* job);    // lanes 0..3
void TweenerBlend16x16_MMX(const BlockJob* job);  // lanes 0..3
void TweenerBlend16x16_SSE2(const BlockJob* job);
void TweenerCopy8x8_C(const BlockJob* job);
void TweenerCopy16x16_C(const BlockJob* job);
void TweenerCopy8x8_MMX(const BlockJob* job);
void TweenerCopy16x16_MMX(const BlockJob* job);
void TweenerBimedFullPel8_C(const BlockJob* job);
void TweenerBimedFullPel16_C(const BlockJob* job);
void TweenerBimedFullPel8_MMX(
    const BlockJob* job);  // MMX registers with the SSE byte min/max; lanes 0..3
void TweenerBimedFullPel16_SSE2(const BlockJob* job);

// Full-block SADs (SadKernel). The MMX-register forms test the threshold
// after every 4 rows (8x8) or 2 rows (16x16); the SSE2 form never exits early.
int32_t TweenerSad8x8_MMX(const uint8_t* cur, const uint8_t* ref, int32_t stride,
                          int32_t threshold);
int32_t TweenerSad16x16_MMX(const uint8_t* cur, const uint8_t* ref, int32_t stride,
                            int32_t threshold);
int32_t TweenerSad16x16_SSE2(const uint8_t* cur, const uint8_t* ref, int32_t stride,
                             int32_t threshold);

// Reads the 32-bit words at p + 128k and p + 128k + 64, k = 0 .. s - 1,
// s = max(1, ceil((bytes / 4 - 16) / 32)), and discards them.
void TweenerTouchMemory(const uint8_t* p, int32_t bytes);
// Cache hints, no architectural effect: all levels for the lines that
// TweenerTouchMemory would read; non-temporal for the first byte of 8 or 16 rows.
void TweenerPrefetchRange(const uint8_t* p, int32_t bytes);
void TweenerPrefetchRows8(const uint8_t* p, int32_t stride);
void TweenerPrefetchRows16(const uint8_t* p, int32_t stride);

// End of a stretch of MMX work: clears the MMX state.
void TweenerEmms(void);

// The empty functions of the slots that do nothing on a processor without
// the matching extension, one per signature.
void NoOpHook(void);
void TweenerNoPrefetchRows(const uint8_t* p, int32_t stride);
void TweenerNoPrefetchRange(const uint8_t* p, int32_t bytes);

#ifdef __cplusplus
}
#endif
