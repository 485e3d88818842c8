// What the table fills install per format and CPU mask: the expected kernel
// of every slot at every level is written out here, and each context's slots
// must match it; the end-of-SIMD hook is set exactly when a SIMD bit is.
#include <gtest/gtest.h>

#include <vector>

#include "mcihq_tables.h"

namespace {

using namespace mcihqtest;

// A level's kernel for YV12 and for NV12; null keeps the kernel before.
struct Level {
  const void* yv12;
  const void* nv12;
};
// The levels stand in the order Expected applies them, so a later non-null kernel replaces an
// earlier one. The portable level must name a kernel for both formats: nothing sits beneath it to
// fall back on.
struct Slot {
  Level portable, mmx, sse, sse2;
};

// Drops a kernel's signature, so that functions of different types fit one table and compare by
// address alone. The result is for comparison, not for calling.
template <class F>
const void* K(F f) {
  return reinterpret_cast<const void*>(f);
}
// The tables pass a bare nullptr through EACH. The template would deduce std::nullptr_t there, and
// reinterpret_cast cannot turn that into a pointer; on an equal match the compiler prefers this
// plain overload.
inline const void* K(std::nullptr_t) { return nullptr; }

// SAME, EACH and NONE each expand to the initializer of one Level: one kernel for both formats, a
// kernel per format in the order YV12, NV12, or a level that changes nothing.
#define SAME(f) {K(f), K(f)}
#define EACH(y, n) {K(y), K(n)}
#define NONE {nullptr, nullptr}

// A row's position is its slot number for MciHqPredictSlot, so rows must keep the slot order. The
// formats can climb at different levels: in slot 29, the averaging chroma ramp store, YV12 changes
// at SSE while NV12 stays portable until SSE2. In slot 16 NV12 has no SIMD kernel at all.
const Slot kPredict[34] = {
    {SAME(MciHqPredLuma0_C), SAME(MciHqPredLuma0_MMX), NONE, NONE},
    {SAME(MciHqPredLuma1_C), NONE, SAME(MciHqPredLuma1_SSE), NONE},
    {SAME(MciHqPredLuma2_C), NONE, SAME(MciHqPredLuma2_SSE), NONE},
    {SAME(MciHqPredLuma3_C), NONE, SAME(MciHqPredLuma3_SSE), NONE},
    {SAME(MciHqPredLuma4_C), NONE, SAME(MciHqPredLuma4_SSE), NONE},
    {SAME(MciHqPredLuma5_C), SAME(MciHqPredLuma5_MMX), NONE, NONE},
    {SAME(MciHqPredLuma6_C), SAME(MciHqPredLuma6_MMX), NONE, NONE},
    {SAME(MciHqPredLuma7_C), SAME(MciHqPredLuma7_MMX), NONE, NONE},
    {SAME(MciHqPredLuma8_C), NONE, SAME(MciHqPredLuma8_SSE), NONE},
    {SAME(MciHqPredLuma9_C), SAME(MciHqPredLuma9_MMX), NONE, NONE},
    {SAME(MciHqPredLuma10_C), NONE, SAME(MciHqPredLuma10_SSE), NONE},
    {SAME(MciHqPredLuma11_C), SAME(MciHqPredLuma11_MMX), NONE, NONE},
    {SAME(MciHqPredLuma12_C), NONE, SAME(MciHqPredLuma12_SSE), NONE},
    {SAME(MciHqPredLuma13_C), SAME(MciHqPredLuma13_MMX), NONE, NONE},
    {SAME(MciHqPredLuma14_C), SAME(MciHqPredLuma14_MMX), NONE, NONE},
    {SAME(MciHqPredLuma15_C), SAME(MciHqPredLuma15_MMX), NONE, NONE},
    {EACH(MciHqPredChroma0_C_YV12, MciHqPredChroma0_C_NV12), EACH(MciHqPredChroma0_MMX_YV12, nullptr), NONE, NONE},
    {EACH(MciHqPredChroma1_C_YV12, MciHqPredChroma1_C_NV12), NONE, EACH(MciHqPredChroma1_SSE_YV12, MciHqPredChroma1_SSE_NV12), NONE},
    {EACH(MciHqPredChroma2_C_YV12, MciHqPredChroma2_C_NV12), NONE, EACH(MciHqPredChroma2_SSE_YV12, MciHqPredChroma2_SSE_NV12), NONE},
    {EACH(MciHqPredChroma3_C_YV12, MciHqPredChroma3_C_NV12), NONE, EACH(MciHqPredChroma3_SSE_YV12, MciHqPredChroma3_SSE_NV12), NONE},
    {SAME(MciHqStoreLuma_C), SAME(MciHqStoreLuma_MMX), NONE, NONE},
    {SAME(MciHqStoreLumaAvg_C), NONE, SAME(MciHqStoreLumaAvg_SSE), NONE},
    {SAME(MciHqStoreLumaRamp_C), SAME(MciHqStoreLumaRamp_MMX), NONE, NONE},
    {SAME(MciHqStoreLumaAvgRamp_C), NONE, SAME(MciHqStoreLumaAvgRamp_SSE), NONE},
    {SAME(MciHqFlushLumaFirst_C), NONE, NONE, NONE},
    {SAME(MciHqFlushLuma_C), NONE, SAME(MciHqFlushLuma_SSE), NONE},
    {EACH(MciHqStoreChroma_C_YV12, MciHqStoreChroma_C_NV12), EACH(MciHqStoreChroma_MMX_YV12, nullptr), NONE, NONE},
    {EACH(MciHqStoreChromaAvg_C_YV12, MciHqStoreChromaAvg_C_NV12), NONE, EACH(MciHqStoreChromaAvg_SSE_YV12, MciHqStoreChromaAvg_SSE_NV12), NONE},
    {EACH(MciHqStoreChromaRamp_C_YV12, MciHqStoreChromaRamp_C_NV12), EACH(MciHqStoreChromaRamp_MMX_YV12, nullptr), NONE, NONE},
    {EACH(MciHqStoreChromaAvgRamp_C_YV12, MciHqStoreChromaAvgRamp_C_NV12), NONE, EACH(MciHqStoreChromaAvgRamp_SSE_YV12, nullptr), EACH(nullptr, MciHqStoreChromaAvgRamp_SSE2_NV12)},
    {EACH(MciHqFlushChromaFirst_C_YV12, MciHqFlushChromaFirst_C_NV12), NONE, NONE, NONE},
    {EACH(MciHqFlushChroma_C_YV12, MciHqFlushChroma_C_NV12), NONE, EACH(MciHqFlushChroma_SSE_YV12, nullptr), EACH(nullptr, MciHqFlushChroma_SSE2_NV12)},
    {EACH(MciHqFillChromaEdge_C_YV12, MciHqFillChromaEdge_C_NV12), NONE, NONE, NONE},
    {EACH(MciHqCopyChromaRow_C_YV12, MciHqCopyChromaRow_C_NV12), NONE, NONE, NONE},
};

// Indexed like kPredict, but through MciHqCostSlot. No row has an MMX kernel, so with only the MMX
// bit set all 13 slots stay portable. SSE2 matters to slot 12 alone, and there only for NV12.
const Slot kCost[13] = {
    {SAME(MciHqSadLuma0_C), NONE, SAME(MciHqSadLuma0_SSE), NONE},
    {SAME(MciHqSadLuma1_C), NONE, SAME(MciHqSadLuma1_SSE), NONE},
    {SAME(MciHqSadLuma2_C), NONE, SAME(MciHqSadLuma2_SSE), NONE},
    {SAME(MciHqSadLuma3_C), NONE, SAME(MciHqSadLuma3_SSE), NONE},
    {EACH(MciHqSadChroma0_C_YV12, MciHqSadChroma0_C_NV12), NONE, EACH(MciHqSadChroma0_SSE_YV12, MciHqSadChroma0_SSE_NV12), NONE},
    {EACH(MciHqSadChroma1_C_YV12, MciHqSadChroma1_C_NV12), NONE, EACH(MciHqSadChroma1_SSE_YV12, MciHqSadChroma1_SSE_NV12), NONE},
    {EACH(MciHqSadChroma2_C_YV12, MciHqSadChroma2_C_NV12), NONE, EACH(MciHqSadChroma2_SSE_YV12, MciHqSadChroma2_SSE_NV12), NONE},
    {EACH(MciHqSadChroma3_C_YV12, MciHqSadChroma3_C_NV12), NONE, EACH(MciHqSadChroma3_SSE_YV12, MciHqSadChroma3_SSE_NV12), NONE},
    {SAME(MciHqBlockActivity_C), NONE, SAME(MciHqBlockActivity_SSE), NONE},
    {SAME(MciHqSad16x8_C), NONE, SAME(MciHqSad16x8_SSE), NONE},
    {SAME(MciHqSad8x16_C), NONE, SAME(MciHqSad8x16_SSE), NONE},
    {EACH(MciHqSadChroma8x4_C_YV12, MciHqSadChroma8x4_C_NV12), NONE, EACH(MciHqSadChroma8x4_SSE_YV12, MciHqSadChroma8x4_SSE_NV12), NONE},
    {EACH(MciHqSadChroma4x8_C_YV12, MciHqSadChroma4x8_C_NV12), NONE, EACH(MciHqSadChroma4x8_SSE_YV12, nullptr), EACH(nullptr, MciHqSadChroma4x8Nv12_SSE2)},
};

#undef SAME
#undef EACH
#undef NONE

// Each bit is tested by itself; SSE2 does not imply SSE. For slot 29 with NV12, MMX and SSE
// together still give the C kernel, and adding SSE2 gives the SSE2 one. With SSE2 alone, YV12
// keeps the C kernel there.
const void* Expected(const Slot& s, bool nv12, uint32_t cpu) {
  auto pick = [nv12](const Level& l) { return nv12 ? l.nv12 : l.yv12; };
  const void* k = pick(s.portable);
  if ((cpu & kMciHqCpuMmx) && pick(s.mmx)) k = pick(s.mmx);
  if ((cpu & kMciHqCpuSse) && pick(s.sse)) k = pick(s.sse);
  if ((cpu & kMciHqCpuSse2) && pick(s.sse2)) k = pick(s.sse2);
  return k;
}

TEST(MciHqTables, SlotsPerFormatAndMask) {
  std::vector<uint32_t> masks = Masks();
  for (uint32_t extra : {0x82u, 0xA0u, 0x7Du}) masks.push_back(extra);
  for (uint32_t fourcc : {kYV12, kNV12})
    for (uint32_t mask : masks) {
      SCOPED_TRACE("fourcc " + std::to_string(fourcc) + " " + MaskName(mask));
      MciHqContext* c = MciHq_Create(40, 24, 40, mask, fourcc);
      // A null context ends the whole test here, before the lines below dereference it.
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->cpuMask, mask);
      // The expectations below use this intersection, not the requested mask, so the test also
      // holds on a processor that lacks a level; that level's kernels are then not expected.
      EXPECT_EQ(c->cpu, c->cpuDetected & mask);
      const bool nv12 = fourcc == kNV12;
      for (int i = 0; i < kMciHqPredictSlots; ++i)
        EXPECT_EQ(MciHqPredictSlot(c->predict, i), Expected(kPredict[i], nv12, c->cpu)) << "prediction slot " << i;
      for (int i = 0; i < kMciHqCostSlots; ++i)
        EXPECT_EQ(MciHqCostSlot(c->cost, i), Expected(kCost[i], nv12, c->cpu)) << "cost slot " << i;
      // The hook follows the bits, not the slots: with SSE2 alone every YV12 slot stays portable,
      // yet the hook must be set.
      const bool simd = (c->cpu & (kMciHqCpuMmx | kMciHqCpuSse | kMciHqCpuSse2)) != 0;
      EXPECT_EQ(c->endHook, simd ? MciHqEmms : nullptr);
      MciHq_Destroy(c);
    }
}

}  // namespace
