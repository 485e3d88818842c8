// The 26 kernel slots every pixel operation of the super-resolution library
// goes through. Portable kernels fill the table first; SIMD kernels overwrite
// slots by the processor's feature bits and give exactly the portable result.
#pragma once
#include <stdint.h>

typedef void (*SrBlockStoreFn)(const uint8_t* block, uint8_t* band, int32_t bandStride);
typedef void (*SrBandFn)(uint8_t* plane, const uint8_t* band, int32_t stride, int32_t width);
typedef void (*SrEndSimdFn)(void);
// Compares three 8 x 8 candidates with one reference in a single call; out[k] belongs to candidate
// k. All four pointers are read with the same pitch.
typedef void (*SrSad3Fn)(const uint8_t* c0, const uint8_t* c1, const uint8_t* c2,
                         const uint8_t* ref, int32_t pitch, int32_t out[3]);
// Splits an 8 x 8 window into 4 x 4 quadrants, reported as top left, top right, bottom left,
// bottom right.
typedef void (*SrSadQuadFn)(const uint8_t* a, const uint8_t* b, int32_t pitch, int32_t out[4]);
// The largest result is 16 x 255 x 255 = 1040400, far inside 32 bits.
typedef int32_t (*SrSsdFn)(const uint8_t* a, const uint8_t* b, int32_t pitch);
// Each value is the sum of squared deviations over 16 pixels, not divided by 16. The quadrant
// order is that of the quad SAD.
typedef void (*SrQuadVarianceFn)(const uint8_t* a, int32_t pitch, int32_t out[4]);
// The length is not passed: it is fixed by the slot the function sits in. The list need not be
// sorted and is left unchanged.
typedef uint8_t (*SrMedianFn)(const uint8_t* list);
// Sums 36 absolute differences along one direction, over the 4 x 4 block and a ring of one pixel
// around it. The reads go further out as the offset grows, so the block needs valid padding around
// it.
typedef int32_t (*SrDirCostFn)(const uint8_t* block, int32_t pitch, int32_t offset);
// Writes 4 x 4 samples; src and dst share the pitch. The outer filter taps lie at twice the
// offset, so an offset of two lines or pixels reads four away from the sample.
typedef void (*SrInterpFn)(const uint8_t* src, uint8_t* dst, int32_t pitch, int32_t offset);
// Reads four lines above the first line and four below the last, which the caller must have
// filled. dst must not overlap src, because later lines still need the unfiltered ones.
typedef void (*SrSharpenVFn)(const uint8_t* src, uint8_t* dst, int32_t stride, int32_t width,
                             int32_t lines);
// src is not const because the kernel writes four padding bytes before and after each source line.
typedef void (*SrSharpenHFn)(uint8_t* src, uint8_t* dst, int32_t srcStride, int32_t dstStride,
                             int32_t width, int32_t lines);
// Clears the whole 16 x 16 block before placing the samples, so it must run before the quadrants
// are filled in.
typedef void (*SrComposeGridFn)(uint8_t* block, const uint8_t* window, int32_t pitch);
// quadrant points at the top left of an 8 x 8 part of the 16 x 16 block, whose lines are 16 bytes
// apart; pitch applies to the three phase planes.
typedef void (*SrComposeInterpFn)(uint8_t* quadrant, const uint8_t* right, const uint8_t* down,
                                  const uint8_t* diag, int32_t pitch);

struct SuperRes2xDspTable {
  SrBlockStoreFn blendBlockH;              // 0
  SrBlockStoreFn copyBlock;                // 1
  SrBandFn blendBand;                      // 2
  // No SIMD initializer replaces this slot, so it stays portable for every feature word.
  SrBandFn copyBandFirst;                  // 3
  // Test for null before calling. When set, call it after the SIMD kernels and before any x87
  // floating-point code.
  SrEndSimdFn endSimd;                     // 4, null without MMX kernels
  SrSad3Fn sad3;                           // 5
  SrSadQuadFn sadQuad;                     // 6
  SrSsdFn ssd4x4;                          // 7
  SrQuadVarianceFn quadVariance;           // 8
  // The index is the number of values in the list, so a count above 8 would call through the wrong
  // slot.
  SrMedianFn median[9];                    // 9..17: median of 0..8 values
  SrDirCostFn dirCostH;                    // 18: offset in pixels
  SrDirCostFn dirCostV;                    // 19: offset in bytes
  SrInterpFn interpV;                      // 20: offset in bytes
  SrInterpFn interpH;                      // 21: offset in pixels
  SrSharpenVFn sharpenV;                   // 22
  SrSharpenHFn sharpenH;                   // 23
  SrComposeGridFn composeGrid;             // 24
  SrComposeInterpFn composeInterpolated;   // 25
};

constexpr int kSuperRes2xDspSlots = 26;
// Catches a slot added without raising the count. It can't notice two slots that changed places.
static_assert(sizeof(SuperRes2xDspTable) == kSuperRes2xDspSlots * sizeof(void*),
              "one pointer per slot");

// CPUID leaf 1 EDX bits that choose the SIMD kernels.
constexpr uint32_t kSrCpuMmx = 1u << 23;
// Tested apart from the MMX bit: a word with only this bit set still fills endSimd, since the
// kernels it picks use MMX registers.
constexpr uint32_t kSrCpuSse = 1u << 25;
// Replaces just the medians of 6 and 8 values, and alone leaves endSimd null.
constexpr uint32_t kSrCpuCmov = 1u << 15;

// Slots 0-3 and 9-25 portable; slot 4 empty.
void SuperRes2xInitKernelsC(SuperRes2xDspTable* dsp);
// Slots 5-8 portable.
void SuperRes2xInitTable2C(SuperRes2xDspTable* dsp);
// Overwrite slots by the leaf 1 EDX bits given.
void SuperRes2xInitKernelsSimd(SuperRes2xDspTable* dsp, uint32_t edx);
// Must run after SuperRes2xInitKernelsC, which resets endSimd to null and would undo the value set
// here.
void SuperRes2xInitTable2Sse(SuperRes2xDspTable* dsp, uint32_t edx);
// The whole table for a feature word: portable kernels, then the overrides.
void SuperRes2xFillTable(SuperRes2xDspTable* dsp, uint32_t edx);

// Portable kernels.
void SuperRes2xBlendBlockH_C(const uint8_t* block, uint8_t* band, int32_t bandStride);
void SuperRes2xCopyBlock_C(const uint8_t* block, uint8_t* band, int32_t bandStride);
void SuperRes2xBlendBand_C(uint8_t* plane, const uint8_t* band, int32_t stride, int32_t width);
void SuperRes2xCopyBandFirst_C(uint8_t* plane, const uint8_t* band, int32_t stride, int32_t width);
void SuperRes2xSad3_C(const uint8_t* c0, const uint8_t* c1, const uint8_t* c2, const uint8_t* ref,
                      int32_t pitch, int32_t out[3]);
void SuperRes2xSadQuad_C(const uint8_t* a, const uint8_t* b, int32_t pitch, int32_t out[4]);
int32_t SuperRes2xSsd4x4_C(const uint8_t* a, const uint8_t* b, int32_t pitch);
void SuperRes2xQuadVariance_C(const uint8_t* a, int32_t pitch, int32_t out[4]);
uint8_t SuperRes2xMedian0_C(const uint8_t* list);
uint8_t SuperRes2xMedian1_C(const uint8_t* list);
uint8_t SuperRes2xMedian2_C(const uint8_t* list);
uint8_t SuperRes2xMedian3_C(const uint8_t* list);
uint8_t SuperRes2xMedian4_C(const uint8_t* list);
uint8_t SuperRes2xMedian5_C(const uint8_t* list);
uint8_t SuperRes2xMedian6_C(const uint8_t* list);
uint8_t SuperRes2xMedian7_C(const uint8_t* list);
uint8_t SuperRes2xMedian8_C(const uint8_t* list);
int32_t SuperRes2xDirCostH_C(const uint8_t* block, int32_t pitch, int32_t offset);
int32_t SuperRes2xDirCostV_C(const uint8_t* block, int32_t pitch, int32_t offset);
void SuperRes2xInterpV_C(const uint8_t* src, uint8_t* dst, int32_t pitch, int32_t offset);
void SuperRes2xInterpH_C(const uint8_t* src, uint8_t* dst, int32_t pitch, int32_t offset);
void SuperRes2xSharpenV_C(const uint8_t* src, uint8_t* dst, int32_t stride, int32_t width,
                          int32_t lines);
void SuperRes2xSharpenH_C(uint8_t* src, uint8_t* dst, int32_t srcStride, int32_t dstStride,
                          int32_t width, int32_t lines);
void SuperRes2xComposeGrid_C(uint8_t* block, const uint8_t* window, int32_t pitch);
void SuperRes2xComposeInterpolated_C(uint8_t* quadrant, const uint8_t* right, const uint8_t* down,
                                     const uint8_t* diag, int32_t pitch);

// SIMD kernels (MMX, integer SSE on MMX registers, CMOV).
void SuperRes2xBlendBlockH_MMX(const uint8_t* block, uint8_t* band, int32_t bandStride);
void SuperRes2xCopyBlock_MMX(const uint8_t* block, uint8_t* band, int32_t bandStride);
// The MMX registers share storage with the x87 stack; until they are emptied, x87 code can produce
// wrong results.
void SuperRes2xEmms(void);
void SuperRes2xInterpV_MMX(const uint8_t* src, uint8_t* dst, int32_t pitch, int32_t offset);
void SuperRes2xInterpH_MMX(const uint8_t* src, uint8_t* dst, int32_t pitch, int32_t offset);
void SuperRes2xComposeGrid_MMX(uint8_t* block, const uint8_t* window, int32_t pitch);
void SuperRes2xComposeInterpolated_MMX(uint8_t* quadrant, const uint8_t* right,
                                       const uint8_t* down, const uint8_t* diag, int32_t pitch);
void SuperRes2xBlendBand_SSE(uint8_t* plane, const uint8_t* band, int32_t stride, int32_t width);
void SuperRes2xSad3_SSE(const uint8_t* c0, const uint8_t* c1, const uint8_t* c2,
                        const uint8_t* ref, int32_t pitch, int32_t out[3]);
void SuperRes2xSadQuad_SSE(const uint8_t* a, const uint8_t* b, int32_t pitch, int32_t out[4]);
int32_t SuperRes2xSsd4x4_SSE(const uint8_t* a, const uint8_t* b, int32_t pitch);
void SuperRes2xQuadVariance_SSE(const uint8_t* a, int32_t pitch, int32_t out[4]);
int32_t SuperRes2xDirCostH_SSE(const uint8_t* block, int32_t pitch, int32_t offset);
int32_t SuperRes2xDirCostV_SSE(const uint8_t* block, int32_t pitch, int32_t offset);
void SuperRes2xSharpenV_SSE(const uint8_t* src, uint8_t* dst, int32_t stride, int32_t width,
                            int32_t lines);
void SuperRes2xSharpenH_SSE(uint8_t* src, uint8_t* dst, int32_t srcStride, int32_t dstStride,
                            int32_t width, int32_t lines);
uint8_t SuperRes2xMedian6_CMOV(const uint8_t* list);
uint8_t SuperRes2xMedian8_CMOV(const uint8_t* list);
