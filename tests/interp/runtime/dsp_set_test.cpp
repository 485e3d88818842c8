// The dispatch set: which member serves each slot for each feature word, the
// block-size selection, the precision of a call, the processor probe and the
// accelerator check that rests on it.
#include <gtest/gtest.h>

#include "interp/kernel_tables.h"
#include "interp/runtime/cpu_primitives.h"
#include "interp/tweener_primitives.h"
#include "platform/cpu/cpu_probe.h"
#include "tweener_fixture.h"

namespace {

using namespace tweentest;

// Turns a function pointer or table pointer into the untyped form of the slots, so that members
// with different signatures can stand in one table and be compared by address.
template <class T>
const void* E(T* p) {
  return reinterpret_cast<const void*>(p);
}

// The MMX and SSE2 bits as CPUID leaf 1 reports them in EDX.
constexpr uint32_t kMmx = 1u << 23, kSse2 = 1u << 26;

// Expected base-set members by feature word: {slot, portable, MMX, SSE2};
// null in a SIMD column means "as before".
struct SlotRow {
  // Index into the slot array of the dispatch set.
  int slot;
  const void* portable;
  const void* mmx;
  const void* sse2;
};

// The columns apply from left to right. Slot 33 has no SSE2 member and so keeps the MMX one when
// both bits are set, while slot 1 has no MMX member and stays portable until SSE2 is there.
std::vector<SlotRow> SlotTable() {
  const TweenerKernelTablesC& c = TweenerKernelTables_C;
  const BimedSadTableSSE2 &s8 = BimedSadTable8_SSE2, &s16 = BimedSadTable16_SSE2;
  return {
      {1, E(c.sad8_full_block), nullptr, E(TweenerSad8x8_MMX)},
      {2, E(c.sad16_full_block), nullptr, E(TweenerSad16x16_SSE2)},
      {7, c.sad8[TWEENER_C_ROW_FULL], nullptr, s8.sad[TWEENER_SSE2_ROW_FULL]},
      {8, c.sad8[TWEENER_C_ROW_HALF], nullptr, s8.sad[TWEENER_SSE2_ROW_HALF]},
      {9, c.sad8[TWEENER_C_ROW_QUARTER], nullptr, s8.sad[TWEENER_SSE2_ROW_QUARTER]},
      {10, c.sad16[TWEENER_C_ROW_FULL], nullptr, s16.sad[TWEENER_SSE2_ROW_FULL]},
      {12, c.sad16[TWEENER_C_ROW_QUARTER], nullptr, s16.sad[TWEENER_SSE2_ROW_QUARTER]},
      {17, E(TweenerBimedFullPel8_C), nullptr, E(TweenerBimedFullPel8_MMX)},
      {18, E(TweenerBimedFullPel16_C), nullptr, E(TweenerBimedFullPel16_SSE2)},
      {23, c.bimed8[TWEENER_C_ROW_FULL], nullptr, s8.bimed[TWEENER_SSE2_ROW_FULL]},
      {25, c.bimed8[TWEENER_C_ROW_QUARTER], nullptr, s8.bimed[TWEENER_SSE2_ROW_QUARTER]},
      {27, c.bimed16[TWEENER_C_ROW_HALF], nullptr, s16.bimed[TWEENER_SSE2_ROW_HALF]},
      {33, E(TweenerBlend8x8_C), E(TweenerBlend8x8_MMX), nullptr},
      {34, E(TweenerBlend16x16_C), E(TweenerBlend16x16_MMX), E(TweenerBlend16x16_SSE2)},
      {41, E(TweenerCopy8x8_C), E(TweenerCopy8x8_MMX), nullptr},
      {42, E(TweenerCopy16x16_C), E(TweenerCopy16x16_MMX), nullptr},
      {47, c.put8[TWEENER_C_ROW_FULL], nullptr, nullptr},
      {52, c.put16[TWEENER_C_ROW_QUARTER], nullptr, nullptr},
      {56, E(TweenerBlendRow_C), E(TweenerBlendRow_MMX), E(TweenerBlendRow_SSE2)},
      {57, E(TweenerBlendRow_C), E(TweenerBlendRow_MMX), E(TweenerBlendRowNT_SSE2)},
      {58, E(TweenerFieldRowInterp_C), nullptr, nullptr},
      {59, E(TweenerBlendDeinterleaveRow_C), nullptr, nullptr},
      {60, E(TweenerAverageRow_C), nullptr, E(TweenerAverageRow_SSE2)},
      {61, E(TweenerCopyRow_C), E(TweenerCopyRow_MMX), nullptr},
      {62, E(TweenerDeinterleaveRow_C), nullptr, nullptr},
      {65, E(TweenerNoPrefetchRows), nullptr, E(TweenerPrefetchRows8)},
      {66, E(TweenerNoPrefetchRows), nullptr, E(TweenerPrefetchRows16)},
      {67, E(TweenerNoPrefetchRange), nullptr, E(TweenerPrefetchRange)},
      {68, E(TweenerTouchMemory), nullptr, nullptr},
      {69, E(NoOpHook), E(TweenerEmms), E(TweenerEmms)},
  };
}

// Null in the base set and in the active set alike, whatever the feature word.
const int kNeverFilled[] = {13, 14, 15, 29, 30, 31, 35, 36, 37, 38, 39, 53, 54, 55, 63, 70, 71};
// Null in the base set, because their entries depend on the block size or the precision, which are
// settled in the active set.
const int kSelection[] = {0, 3, 4, 5, 6, 16, 19, 20, 21, 22, 32, 40, 43, 44, 45, 46, 64};

TEST(TweenerDspSet, BaseSetPerFeatureWord) {
  Context ctx(Tweener_Create(96, 64, 0, 0, 1, nullptr, nullptr));
  ASSERT_TRUE(ctx);
  for (uint32_t features : {0u, kMmx, kSse2, kMmx | kSse2, ~0u}) {
    SCOPED_TRACE(features);
    // Fills the same context again for the next word, so nothing may remain from the one before:
    // going from MMX alone to SSE2 alone has to bring slot 33 back to the portable member. The
    // word is taken as given, and the loop compares addresses without calling a member.
    TweenerInitDspSet(ctx.get(), features);
    for (const SlotRow& row : SlotTable()) {
      const void* want = row.portable;
      // SSE2 is applied last and wins where both columns have a member. Slot 34 with both bits set
      // goes from C to MMX to SSE2.
      if ((features & kMmx) && row.mmx) want = row.mmx;
      if ((features & kSse2) && row.sse2) want = row.sse2;
      EXPECT_EQ(ctx->base.slot[row.slot], want) << "slot " << row.slot;
    }
    for (int s : kNeverFilled) {
      EXPECT_EQ(ctx->base.slot[s], nullptr) << s;
      EXPECT_EQ(ctx->active.slot[s], nullptr) << s;
    }
    for (int s : kSelection) EXPECT_EQ(ctx->base.slot[s], nullptr) << s;
  }
}

// Selection slots take the entry of the context's block size; the sub-pel
// copies stay portable on every processor.
TEST(TweenerDspSet, ActiveSetFollowsBlockSize) {
  struct Case {
    int w, h;
    bool big;
  } cases[] = {{720, 1080, false}, {1920, 1080, true}};
  // The first size gives 8x8 blocks and the second 16x16.
  for (const Case& c : cases) {
    Context ctx(Tweener_Create(c.w, c.h, 0, ~0u, 1, nullptr, nullptr));
    ASSERT_TRUE(ctx);
    const TweenerDspSet &a = ctx->active, &b = ctx->base;
    const TweenerKernelTablesC& t = TweenerKernelTables_C;
    // Reads as active slot, base slot for 8x8, base slot for 16x16. Active slot 4, for example,
    // equals base slot 7 in the small context and base slot 10 in the big one.
    const int pick[][3] = {{0, 1, 2},   {4, 7, 10},  {5, 8, 11},  {6, 9, 12},  {16, 17, 18}, {20, 23, 26},
                           {21, 24, 27}, {22, 25, 28}, {32, 33, 34}, {40, 41, 42}, {64, 65, 66}};
    for (const auto& p : pick) EXPECT_EQ(a.slot[p[0]], b.slot[c.big ? p[2] : p[1]]) << "slot " << p[0];
    // Compared with the portable tables directly, although the context was created with every
    // feature bit allowed.
    for (int row = 0; row < 3; ++row) EXPECT_EQ(a.slot[44 + row], c.big ? t.put16[row] : t.put8[row]);
    // Quarter-pel per-call entries from the start.
    EXPECT_EQ(a.slot[3], a.slot[6]);
    EXPECT_EQ(a.slot[19], a.slot[22]);
    EXPECT_EQ(a.slot[43], a.slot[46]);
  }
}

TEST(TweenerDspSet, PrecisionPicksTheTables) {
  Context ctx(Tweener_Create(96, 64, 0, 0, 1, nullptr, nullptr));
  struct Case {
    int32_t precision;
    int offset;  // 0 full, 1 half, 2 quarter
  } cases[] = {{1, 1}, {2, 0}, {0, 2}, {7, 2}, {-1, 2}};
  for (const Case& c : cases) {
    // Changes the three per-call slots 3, 19 and 43 together. Precision 1 takes the half-pel entry
    // and 2 the full-pel one; the other values tried, 0, 7 and -1, fall back to quarter-pel.
    TweenerSelectPrecision(ctx.get(), c.precision);
    EXPECT_EQ(ctx->active.slot[3], ctx->active.slot[4 + c.offset]) << c.precision;
    EXPECT_EQ(ctx->active.slot[19], ctx->active.slot[20 + c.offset]) << c.precision;
    EXPECT_EQ(ctx->active.slot[43], ctx->active.slot[44 + c.offset]) << c.precision;
  }
  // A half-pel lookup rounds both references down to the half-pel grid; a
  // full-pel lookup gives member 0 for any code.
  const BlockKernel* quarter = TweenerDspBlockTable(ctx->active, kDspBimedQuarter);
  // In pairs of bits 0x7F is 01 11 11 11. Clearing the low bit of each pair gives 00 10 10 10,
  // which is 0x2A.
  EXPECT_EQ(TweenerDspBlockTable(ctx->active, kDspBimedHalf)[0x7F], quarter[0x2A]);
  EXPECT_EQ(TweenerDspBlockTable(ctx->active, kDspBimedFull)[0x7F], quarter[0]);
}

// The processor primitives under the probe: the once-guard's exchange, CPUID
// for a chosen leaf, and the test instructions, which report a fault.
TEST(TweenerDspSet, ProcessorPrimitives) {
  const struct {
    int32_t word, exchange, comparand, previous, after;
  } exchanges[] = {{0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {2, 7, 2, 2, 7}, {-5, 3, 5, -5, -5}};
  // The old value is returned in either case, and a caller learns from it whether the exchange
  // took place. The word changes only where it equals the comparand: 2 becomes 7, but -5 compared
  // with 5 stays.
  for (const auto& c : exchanges) {
    volatile int32_t word = c.word;
    EXPECT_EQ(TweenerCompareExchange32(&word, c.exchange, c.comparand), c.previous) << c.word;
    EXPECT_EQ(word, c.after) << c.word;
  }

  // The first element passes the leaf number in, and the call overwrites all four with EAX, EBX,
  // ECX and EDX.
  uint32_t leaf0[4] = {0, 0, 0, 0};
  TweenerCpuId(leaf0);
  EXPECT_GE(leaf0[0], 1u) << "every processor this runs on has leaf 1";
  const uint32_t vendor[3] = {leaf0[1], leaf0[3], leaf0[2]};  // EBX, EDX, ECX spell it
  const char* text = reinterpret_cast<const char*>(vendor);
  // The 12 characters have no terminating zero, so they are checked one at a time and not as a C
  // string.
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(text[i] >= 0x20 && text[i] < 0x7F) << i;
  uint32_t leaf1[4] = {1, 0, 0, 0};
  TweenerCpuId(leaf1);
  EXPECT_EQ(leaf1[3], kaplat::ReadCpuid().edx1);

  if (!(leaf1[3] & kSse2)) GTEST_SKIP() << "no SSE2 here";
  EXPECT_TRUE(TweenerProbeSse());
  EXPECT_TRUE(TweenerProbeSse2());
  for (kaplat::ProbeInsn insn : {kaplat::ProbeInsn::kSse, kaplat::ProbeInsn::kSse2}) {
    kaplat::ForceProbeFaultForTest(insn, true);
    // Both results are stored before the fault is switched off again, and checked after that. A
    // fault in one instruction must not change the answer for the other.
    const bool sse = TweenerProbeSse(), sse2 = TweenerProbeSse2();
    kaplat::ForceProbeFaultForTest(insn, false);
    EXPECT_EQ(sse, insn != kaplat::ProbeInsn::kSse);
    EXPECT_EQ(sse2, insn != kaplat::ProbeInsn::kSse2);
  }
}

// A processor that lists SSE2 but faults on it loses the bit, and with it the
// SSE2 members and any accelerator.
TEST(TweenerDspSet, FaultingProbeClearsTheBit) {
  // Taken before the fault is forced, to serve as the reference for the faulted word.
  const uint32_t word = TweenerDetectCpu();
  if (!(word & kSse2)) GTEST_SKIP() << "no SSE2 here";
  kaplat::ForceProbeFaultForTest(kaplat::ProbeInsn::kSse2, true);
  const uint32_t faulted = TweenerDetectCpu();
  TweenerAccelHooks refusing{};
  refusing.accel = &refusing;
  // This init would make creation fail if it were asked. That the context exists shows that the
  // hooks were passed over.
  refusing.init = [](void*, int32_t, int32_t, int32_t) { return false; };
  Context ctx(Tweener_Create(96, 64, 0, ~0u, 1, nullptr, &refusing));
  // Comes after the creation, which has to see the fault, and before the assertion, which could
  // leave the test with the fault still on.
  kaplat::ForceProbeFaultForTest(kaplat::ProbeInsn::kSse2, false);
  EXPECT_EQ(faulted, word & ~kSse2);
  ASSERT_TRUE(ctx) << "hooks are ignored without SSE2";
  EXPECT_EQ(ctx->accel_hooks.accel, nullptr);
  EXPECT_EQ(ctx->base.slot[kDspRowBlend], E(TweenerBlendRow_MMX));
}

TEST(TweenerDspSet, AcceleratorChecksOnSse2) {
  if (!(TweenerDetectCpu() & kSse2)) GTEST_SKIP() << "no SSE2 here";
  // Static, so that the lambda can count without a capture and still convert to a plain function
  // pointer. It is reset on entry because the test may be repeated in one process.
  static int inits;
  inits = 0;
  TweenerAccelHooks good{};
  good.accel = &good;
  // Also checks its arguments: creation succeeds only if the hook is given the picture size and a
  // block size of 8.
  good.init = [](void*, int32_t w, int32_t h, int32_t b) { return ++inits, w == 96 && h == 64 && b == 8; };
  good.acquire_output = [](TweenerFrameDesc*) { return false; };
  good.release_output = [](TweenerFrameDesc*) {};
  struct Case {
    const char* name;
    void (*edit)(TweenerAccelHooks&);
    bool ok;
  } cases[] = {
      {"complete", [](TweenerAccelHooks&) {}, true},
      {"no release_output", [](TweenerAccelHooks& h) { h.release_output = nullptr; }, false},
      {"no accel", [](TweenerAccelHooks& h) { h.accel = nullptr; }, false},
      {"init refuses", [](TweenerAccelHooks& h) { h.init = [](void*, int32_t, int32_t, int32_t) { return false; }; }, false},
  };
  for (const Case& c : cases) {
    TweenerAccelHooks h = good;
    c.edit(h);
    // The feature mask is 0 here and the complete hooks are still accepted, so the check goes by
    // the processor and not by the mask.
    Context ctx(Tweener_Create(96, 64, 0, 0, 1, nullptr, &h));
    EXPECT_EQ(ctx != nullptr, c.ok) << c.name;
    if (ctx) {
      EXPECT_EQ(ctx->accel_hooks.accel, &good);
      EXPECT_EQ(ctx->grid_columns, 12);
      EXPECT_EQ(ctx->grid_rows, 8);
    }
  }
  // Only the complete case reaches the counting init. The two cases with a null member are refused
  // before it, and the last one brings an init of its own.
  EXPECT_EQ(inits, 1);
}

}  // namespace
