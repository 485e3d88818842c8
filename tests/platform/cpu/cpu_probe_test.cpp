#include "platform/cpu/cpu_probe.h"

#include <gtest/gtest.h>

using kaplat::ProbeInsn;

TEST(CpuProbe, ReportsTheHostFeatures) {
  const kaplat::CpuidBits bits = kaplat::ReadCpuid();
  ASSERT_TRUE(bits.has_cpuid);
  // Every machine that runs these tests is x86-64 class: SSE2 is always there.
  EXPECT_TRUE(bits.edx1 & kaplat::kEdxMmx);
  EXPECT_TRUE(bits.edx1 & kaplat::kEdxSse2);
  EXPECT_TRUE(kaplat::TestInstructionRuns(ProbeInsn::kSse));
  EXPECT_TRUE(kaplat::TestInstructionRuns(ProbeInsn::kSse2));
  // What CPUID and the OS claim for AVX2 is what really runs.
  EXPECT_EQ(kaplat::TestInstructionRuns(ProbeInsn::kAvx2), kaplat::Avx2Claimed(bits));
}

TEST(CpuProbe, Avx2NeedsTheProcessorAndTheSavedYmmState) {
  using namespace kaplat;
  const uint32_t ecx = kEcxOsxsave | kEcxAvx, xcr0 = kXcr0Sse | kXcr0Ymm | 1u;
  const struct {
    CpuidBits bits;
    bool claimed;
  } cases[] = {
      {{true, kEdxSse2, ecx, kEbx7Avx2, xcr0}, true},
      {{false, kEdxSse2, ecx, kEbx7Avx2, xcr0}, false},
      {{true, kEdxSse2, ecx, 0, xcr0}, false},                         // no AVX2
      {{true, kEdxSse2, kEcxOsxsave, kEbx7Avx2, xcr0}, false},         // no AVX
      {{true, kEdxSse2, kEcxAvx, kEbx7Avx2, xcr0}, false},             // XGETBV not enabled
      {{true, kEdxSse2, ecx, kEbx7Avx2, kXcr0Sse | 1u}, false},        // upper halves not saved
      {{true, kEdxSse2, ecx, kEbx7Avx2, kXcr0Ymm | 1u}, false},        // XMM state not saved
  };
  for (const auto& c : cases) EXPECT_EQ(Avx2Claimed(c.bits), c.claimed) << c.bits.ecx1 << " " << c.bits.xcr0;
}

TEST(CpuProbe, IllegalInstructionClearsOnlyTheForcedFeature) {
  const bool avx2Here = kaplat::Avx2Claimed(kaplat::ReadCpuid());
  for (ProbeInsn insn : {ProbeInsn::kSse, ProbeInsn::kSse2, ProbeInsn::kAvx2}) {
    kaplat::ForceProbeFaultForTest(insn, true);
    const bool sse = kaplat::TestInstructionRuns(ProbeInsn::kSse);
    const bool sse2 = kaplat::TestInstructionRuns(ProbeInsn::kSse2);
    const bool avx2 = kaplat::TestInstructionRuns(ProbeInsn::kAvx2);
    kaplat::ForceProbeFaultForTest(insn, false);
    EXPECT_EQ(sse, insn != ProbeInsn::kSse);
    EXPECT_EQ(sse2, insn != ProbeInsn::kSse2);
    EXPECT_EQ(avx2, insn != ProbeInsn::kAvx2 && avx2Here);
  }
  // The process survives the exceptions and probes normally afterwards.
  EXPECT_TRUE(kaplat::TestInstructionRuns(ProbeInsn::kSse2));
}
