// The processor's families, probed once per network: CPUID, then a test
// instruction of each family, so an OS that does not save the registers
// keeps the family out.
#include "nn/nn_kernels.h"
#include "platform/cpu/cpu_probe.h"

NnKernels NnSelectKernels(uint32_t mask) {
  const kaplat::CpuidBits bits = kaplat::ReadCpuid();
  const bool sse2 = !(mask & kNnNoSse2) && bits.has_cpuid && (bits.edx1 & kaplat::kEdxSse2) &&
                    kaplat::TestInstructionRuns(kaplat::ProbeInsn::kSse2);
  const bool avx2 = sse2 && !(mask & kNnNoAvx2) && kaplat::Avx2Claimed(bits) &&
                    (bits.ecx1 & kaplat::kEcxFma) &&
                    kaplat::TestInstructionRuns(kaplat::ProbeInsn::kAvx2);
  if (avx2) return {NnConvRow_AVX2, "avx2"};
  if (sse2) return {NnConvRow_SSE2, "sse2"};
  return {NnConvRow_Portable, "portable"};
}
