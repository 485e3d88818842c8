// The per-context set of pixel functions and kernel tables. Each of the 72
// slots holds one function or one table; the frame code calls through the
// active set, whose block-size-dependent slots point at the 8x8 or the 16x16
// entry of the base set and whose per-call slots follow each call's precision.
//
// Some slots are filled and their kernels tested, but the frame code never
// reads them: the full-block SADs (0-2), the full-pel medians (16-18), the
// block blends (32-34), the put tables and their per-call slot (43-52), the
// field row interpolation (58), the deinterleaving row blend (59), the row
// average (60), the deinterleaving row (62) and the memory touch (68). The
// row average's portable member rounds down where its SSE2 twin rounds up;
// that is harmless only because nothing reads the slot, so a caller that
// starts to read it must first make the two agree.
#pragma once
#include <stdint.h>

#include "interp/common/kernel_records.h"

struct TweenerContext;

enum TweenerDspSlot {
  kDspSadFullBlock = 0,  // selected: 1 or 2
  kDspSadFullBlock8 = 1,
  kDspSadFullBlock16 = 2,
  kDspMotionCostCall = 3,    // per call: 4, 5 or 6
  kDspMotionCostFull = 4,    // selected full, half, quarter: 7..9 or 10..12
  kDspMotionCostHalf = 5,
  kDspMotionCostQuarter = 6,
  kDspSad8Full = 7,
  kDspSad8Half = 8,
  kDspSad8Quarter = 9,
  kDspSad16Full = 10,
  kDspSad16Half = 11,
  kDspSad16Quarter = 12,
  kDspFullPelMedian = 16,  // selected: 17 or 18
  kDspFullPelMedian8 = 17,
  kDspFullPelMedian16 = 18,
  kDspBimedCall = 19,    // per call: 20, 21 or 22
  kDspBimedFull = 20,    // selected full, half, quarter: 23..25 or 26..28
  kDspBimedHalf = 21,
  kDspBimedQuarter = 22,
  kDspBimed8Full = 23,
  kDspBimed8Half = 24,
  kDspBimed8Quarter = 25,
  kDspBimed16Full = 26,
  kDspBimed16Half = 27,
  kDspBimed16Quarter = 28,
  kDspBlockBlend = 32,  // selected: 33 or 34
  kDspBlockBlend8 = 33,
  kDspBlockBlend16 = 34,
  kDspBlockCopy = 40,  // selected: 41 or 42
  kDspBlockCopy8 = 41,
  kDspBlockCopy16 = 42,
  kDspPutCall = 43,    // per call: 44, 45 or 46
  kDspPutFull = 44,    // selected: always the portable PUT8 or PUT16 tables
  kDspPutHalf = 45,
  kDspPutQuarter = 46,
  kDspPut8Full = 47,
  kDspPut8Half = 48,
  kDspPut8Quarter = 49,
  kDspPut16Full = 50,
  kDspPut16Half = 51,
  kDspPut16Quarter = 52,
  kDspRowBlend = 56,
  kDspRowBlendStream = 57,  // needs a 16-byte aligned destination on SSE2
  kDspFieldRowInterp = 58,
  kDspRowBlendDeinterleave = 59,
  kDspRowAverage = 60,
  kDspRowCopy = 61,
  kDspDeinterleaveRow = 62,
  kDspPrefetchRows = 64,  // selected: 65 or 66
  kDspPrefetchRows8 = 65,
  kDspPrefetchRows16 = 66,
  kDspPrefetchRange = 67,
  kDspTouchMemory = 68,
  kDspEndSimd = 69,
  kDspSlotCount = 72,
};

// Feature word bits (CPUID leaf 1 EDX).
constexpr uint32_t kTweenerCpuMmx = 1u << 23;
constexpr uint32_t kTweenerCpuSse = 1u << 25;
constexpr uint32_t kTweenerCpuSse2 = 1u << 26;

// A slot holds a function or a table of 16 or 256 kernels; the set stores
// them untyped and the accessors below give each its type.
struct TweenerDspSet {
  const void* slot[kDspSlotCount];
};

template <class Fn>
inline Fn TweenerDspFn(const TweenerDspSet& set, int slot) {
  return reinterpret_cast<Fn>(const_cast<void*>(set.slot[slot]));
}
inline const SadKernel* TweenerDspSadTable(const TweenerDspSet& set, int slot) {
  return static_cast<const SadKernel*>(set.slot[slot]);
}
inline const BlockKernel* TweenerDspBlockTable(const TweenerDspSet& set, int slot) {
  return static_cast<const BlockKernel*>(set.slot[slot]);
}
inline void TweenerEndSimd(const TweenerDspSet& set) {
  TweenerDspFn<EndSimdHook>(set, kDspEndSimd)();
}

// The validated feature word: SSE and SSE2 stay only when their test
// instruction runs.
uint32_t TweenerDetectCpu();
// Detects the processor, keeps the unmasked word in the context and builds
// both sets from it masked by the context's cpu_mask.
void TweenerInitDspForCpu(TweenerContext* ctx);
// Fills the base set from the features and the active set from the base set
// for the context's block size, with quarter-pel per-call slots.
void TweenerInitDspSet(TweenerContext* ctx, uint32_t features);
// Points the three per-call slots of the active set at the tables of the
// precision: 1 half-pel, 2 full-pel, anything else quarter-pel.
void TweenerSelectPrecision(TweenerContext* ctx, int32_t precision);
