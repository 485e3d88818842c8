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
}

TEST(CpuProbe, IllegalInstructionClearsOnlyTheForcedFeature) {
  for (ProbeInsn insn : {ProbeInsn::kSse, ProbeInsn::kSse2}) {
    kaplat::ForceProbeFaultForTest(insn, true);
    const bool sse = kaplat::TestInstructionRuns(ProbeInsn::kSse);
    const bool sse2 = kaplat::TestInstructionRuns(ProbeInsn::kSse2);
    kaplat::ForceProbeFaultForTest(insn, false);
    EXPECT_EQ(sse, insn != ProbeInsn::kSse);
    EXPECT_EQ(sse2, insn != ProbeInsn::kSse2);
  }
  // The process survives the exceptions and probes normally afterwards.
  EXPECT_TRUE(kaplat::TestInstructionRuns(ProbeInsn::kSse2));
}
