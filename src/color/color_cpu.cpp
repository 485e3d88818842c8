#include "color/color_kernels.h"
#include "color/kacolor.h"
#include "platform/cpu/cpu_probe.h"

// CPUID can claim SSE on a system whose OS does not save the SSE state;
// only an instruction that really runs counts.
uint32_t KaColor_DetectCpu(void) {
  const kaplat::CpuidBits bits = kaplat::ReadCpuid();
  if (!bits.has_cpuid) return 0;
  uint32_t word = bits.edx1;
  if ((word & kaplat::kEdxSse) && !kaplat::TestInstructionRuns(kaplat::ProbeInsn::kSse))
    word &= ~kaplat::kEdxSse;
  if ((word & kaplat::kEdxSse2) && !kaplat::TestInstructionRuns(kaplat::ProbeInsn::kSse2))
    word &= ~kaplat::kEdxSse2;
  // The reserved bit 30 carries AVX2, which leaf 1 does not report.
  word &= ~kKaColorCpuAvx2;
  if (kaplat::Avx2Claimed(bits) && kaplat::TestInstructionRuns(kaplat::ProbeInsn::kAvx2))
    word |= kKaColorCpuAvx2;
  return word;
}
