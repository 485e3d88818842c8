/*
 * Builds a context's kernel set in two layers. The base set gets a portable entry first, then the
 * MMX and SSE2 fills overwrite the slots they have a kernel for, so a slot they skip keeps its
 * earlier entry. The active set starts as a copy of the base set, and its generic slots are then
 * pointed at the entries for the context's block size. TweenerSelectPrecision works on the active
 * set alone, so it needs a completed TweenerInitDspSet and can then be repeated for each call.
 */
#include "interp/runtime/dsp_set.h"

#include <stddef.h>

#include "interp/kernel_tables.h"
#include "interp/runtime/tweener_context.h"
#include "interp/tweener_primitives.h"
#include "interp/runtime/cpu_primitives.h"

namespace {

// Function pointers do not convert to const void* implicitly, hence the cast. It drops the
// signature, so the type named at TweenerDspFn must match the kernel stored here; the compiler
// cannot check it.
template <class T>
inline const void* Entry(T* p) {
  return reinterpret_cast<const void*>(p);
}

// Where the full, half and quarter rows sit in a family's tables: the
// portable and the SSE2 tables keep them in opposite orders.
struct RowOrder {
  int full, half, quarter;
};
constexpr RowOrder kRowsC = {TWEENER_C_ROW_FULL, TWEENER_C_ROW_HALF, TWEENER_C_ROW_QUARTER};
constexpr RowOrder kRowsSse2 = {TWEENER_SSE2_ROW_FULL, TWEENER_SSE2_ROW_HALF,
                                TWEENER_SSE2_ROW_QUARTER};

// The three rows (full, half, quarter) of a family's tables into three slots.
template <class Kernel, size_t N>
void SetRows(TweenerDspSet& set, int first, const Kernel (&rows)[3][N], RowOrder order) {
  // Whatever order the family uses, the slots end up as full, half, quarter, which lets later code
  // reach a precision by adding 0, 1 or 2. Only pointers are stored, not the rows.
  set.slot[first] = rows[order.full];
  set.slot[first + 1] = rows[order.half];
  set.slot[first + 2] = rows[order.quarter];
}

void FillPortable(TweenerDspSet& b) {
  const TweenerKernelTablesC& t = TweenerKernelTables_C;
  b.slot[kDspSadFullBlock8] = Entry(t.sad8_full_block);
  b.slot[kDspSadFullBlock16] = Entry(t.sad16_full_block);
  SetRows(b, kDspSad8Full, t.sad8, kRowsC);
  SetRows(b, kDspSad16Full, t.sad16, kRowsC);
  b.slot[kDspFullPelMedian8] = Entry(TweenerBimedFullPel8_C);
  b.slot[kDspFullPelMedian16] = Entry(TweenerBimedFullPel16_C);
  SetRows(b, kDspBimed8Full, t.bimed8, kRowsC);
  SetRows(b, kDspBimed16Full, t.bimed16, kRowsC);
  b.slot[kDspBlockBlend8] = Entry(TweenerBlend8x8_C);
  b.slot[kDspBlockBlend16] = Entry(TweenerBlend16x16_C);
  b.slot[kDspBlockCopy8] = Entry(TweenerCopy8x8_C);
  b.slot[kDspBlockCopy16] = Entry(TweenerCopy16x16_C);
  SetRows(b, kDspPut8Full, t.put8, kRowsC);
  SetRows(b, kDspPut16Full, t.put16, kRowsC);
  b.slot[kDspRowBlend] = Entry(TweenerBlendRow_C);
  // There is no separate portable streaming blend, so both row blend slots share one function and
  // callers need not test for it.
  b.slot[kDspRowBlendStream] = Entry(TweenerBlendRow_C);
  b.slot[kDspFieldRowInterp] = Entry(TweenerFieldRowInterp_C);
  b.slot[kDspRowBlendDeinterleave] = Entry(TweenerBlendDeinterleaveRow_C);
  b.slot[kDspRowAverage] = Entry(TweenerAverageRow_C);
  b.slot[kDspRowCopy] = Entry(TweenerCopyRow_C);
  b.slot[kDspDeinterleaveRow] = Entry(TweenerDeinterleaveRow_C);
  b.slot[kDspPrefetchRows8] = Entry(TweenerNoPrefetchRows);
  b.slot[kDspPrefetchRows16] = Entry(TweenerNoPrefetchRows);
  b.slot[kDspPrefetchRange] = Entry(TweenerNoPrefetchRange);
  b.slot[kDspTouchMemory] = Entry(TweenerTouchMemory);
  // A callable no-op rather than null, because TweenerEndSimd calls through this slot without a
  // check.
  b.slot[kDspEndSimd] = Entry(NoOpHook);
}

void FillMmx(TweenerDspSet& b) {
  b.slot[kDspBlockBlend8] = Entry(TweenerBlend8x8_MMX);
  b.slot[kDspBlockBlend16] = Entry(TweenerBlend16x16_MMX);
  b.slot[kDspBlockCopy8] = Entry(TweenerCopy8x8_MMX);
  b.slot[kDspBlockCopy16] = Entry(TweenerCopy16x16_MMX);
  b.slot[kDspRowBlend] = Entry(TweenerBlendRow_MMX);
  b.slot[kDspRowBlendStream] = Entry(TweenerBlendRow_MMX);
  b.slot[kDspRowCopy] = Entry(TweenerCopyRow_MMX);
  // MMX registers overlay the x87 ones, so floating-point code that uses x87 needs emms to run
  // after these kernels.
  b.slot[kDspEndSimd] = Entry(TweenerEmms);
}

// The 8x8 blend, both block copies and the row copy are not set here: they stay MMX if that fill
// ran, portable otherwise.
void FillSse2(TweenerDspSet& b) {
  const BimedSadTableSSE2& t8 = BimedSadTable8_SSE2;
  const BimedSadTableSSE2& t16 = BimedSadTable16_SSE2;
  b.slot[kDspSadFullBlock8] = Entry(TweenerSad8x8_MMX);
  b.slot[kDspSadFullBlock16] = Entry(TweenerSad16x16_SSE2);
  SetRows(b, kDspSad8Full, t8.sad, kRowsSse2);
  SetRows(b, kDspSad16Full, t16.sad, kRowsSse2);
  b.slot[kDspFullPelMedian8] = Entry(TweenerBimedFullPel8_MMX);
  b.slot[kDspFullPelMedian16] = Entry(TweenerBimedFullPel16_SSE2);
  SetRows(b, kDspBimed8Full, t8.bimed, kRowsSse2);
  SetRows(b, kDspBimed16Full, t16.bimed, kRowsSse2);
  b.slot[kDspBlockBlend16] = Entry(TweenerBlend16x16_SSE2);
  b.slot[kDspRowBlend] = Entry(TweenerBlendRow_SSE2);
  b.slot[kDspRowBlendStream] = Entry(TweenerBlendRowNT_SSE2);
  b.slot[kDspRowAverage] = Entry(TweenerAverageRow_SSE2);
  b.slot[kDspPrefetchRows8] = Entry(TweenerPrefetchRows8);
  b.slot[kDspPrefetchRows16] = Entry(TweenerPrefetchRows16);
  b.slot[kDspPrefetchRange] = Entry(TweenerPrefetchRange);
  // Set again because this fill also installs MMX kernels, for example the 8x8 SAD, and it can run
  // with the MMX bit masked off.
  b.slot[kDspEndSimd] = Entry(TweenerEmms);
}

}  // namespace

uint32_t TweenerDetectCpu() {
  uint32_t regs[4] = {1, 0, 0, 0};
  TweenerCpuId(regs);
  uint32_t word = regs[3];
  // The CPUID bit alone does not prove that the instruction can run, so the probe must agree. It
  // is tried only when the bit is set.
  if ((word & kTweenerCpuSse) && !TweenerProbeSse()) word &= ~kTweenerCpuSse;
  if ((word & kTweenerCpuSse2) && !TweenerProbeSse2()) word &= ~kTweenerCpuSse2;
  return word;
}

void TweenerInitDspForCpu(TweenerContext* ctx) {
  ctx->cpu_word = TweenerDetectCpu();
  // The mask is ANDed with the detected word, so it can take features away but never add one.
  TweenerInitDspSet(ctx, ctx->cpu_word & ctx->cpu_mask);
}

void TweenerInitDspSet(TweenerContext* ctx, uint32_t features) {
  TweenerDspSet& b = ctx->base;
  // Clears what an earlier call left. Numbers the enum skips, such as 13 to 15, stay null, as do
  // the base set's generic slots.
  b = TweenerDspSet{};
  FillPortable(b);
  if (features & kTweenerCpuMmx) FillMmx(b);
  if (features & kTweenerCpuSse2) FillSse2(b);

  TweenerDspSet& a = ctx->active;
  a = b;
  const bool big = ctx->block16 != 0;
  const TweenerKernelTablesC& t = TweenerKernelTables_C;
  a.slot[kDspSadFullBlock] = b.slot[big ? kDspSadFullBlock16 : kDspSadFullBlock8];
  for (int i = 0; i < 3; ++i) {
    // With 16x16 blocks and i = 2, slot 6 takes base slot 10 + 2 = 12; with 8x8 blocks it takes 7
    // + 2 = 9.
    a.slot[kDspMotionCostFull + i] = b.slot[(big ? kDspSad16Full : kDspSad8Full) + i];
    a.slot[kDspBimedFull + i] = b.slot[(big ? kDspBimed16Full : kDspBimed8Full) + i];
  }
  a.slot[kDspFullPelMedian] = b.slot[big ? kDspFullPelMedian16 : kDspFullPelMedian8];
  a.slot[kDspBlockBlend] = b.slot[big ? kDspBlockBlend16 : kDspBlockBlend8];
  a.slot[kDspBlockCopy] = b.slot[big ? kDspBlockCopy16 : kDspBlockCopy8];
  a.slot[kDspPrefetchRows] = b.slot[big ? kDspPrefetchRows16 : kDspPrefetchRows8];
  // The sub-pel copies have no SIMD members: always the portable tables.
  SetRows(a, kDspPutFull, big ? t.put16 : t.put8, kRowsC);
  // Has to come last: it copies from the full, half and quarter slots filled just above, and the
  // per-call slots are null until then.
  TweenerSelectPrecision(ctx, TWEENER_PRECISION_QUARTER);
}

void TweenerSelectPrecision(TweenerContext* ctx, int32_t precision) {
  const int row = precision == TWEENER_PRECISION_HALF   ? 1
                  : precision == TWEENER_PRECISION_FULL ? 0
                                                        : 2;
  TweenerDspSet& a = ctx->active;
  // For half-pel, row is 1, so slot 3 takes slot 5, slot 19 takes 21 and slot 43 takes 45. The
  // choice holds until the next call for this context.
  a.slot[kDspMotionCostCall] = a.slot[kDspMotionCostFull + row];
  a.slot[kDspBimedCall] = a.slot[kDspBimedFull + row];
  a.slot[kDspPutCall] = a.slot[kDspPutFull + row];
}
