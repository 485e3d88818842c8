// Processor features of the deinterlacing library. SSE and SSE2 count only
// when their test instruction runs: an OS that does not save the XMM state
// faults on them even though CPUID advertises them.
#include <cpuid.h>
#include <string.h>

#include "deinterlace/kdeint.h"
#include "platform/cpu/cpu_probe.h"

namespace {

bool VendorIs(const char vendor[13], const char* name) { return strcmp(vendor, name) == 0; }

}  // namespace

extern "C" KdeintCpuFlags Kdeint_DetectCpu(void) {
  const kaplat::CpuidBits bits = kaplat::ReadCpuid();
  if (!bits.has_cpuid) return 0;

  unsigned a = 0, b = 0, c = 0, d = 0;
  char vendor[13] = {0};
  __cpuid(0, a, b, c, d);
  memcpy(vendor + 0, &b, 4);
  memcpy(vendor + 4, &d, 4);
  memcpy(vendor + 8, &c, 4);

  unsigned ext_edx = 0;
  __cpuid(0x80000000u, a, b, c, d);
  if (a >= 0x80000001u) {
    __cpuid(0x80000001u, a, b, c, d);
    ext_edx = d;
  }

  const uint32_t edx = bits.edx1, ecx = bits.ecx1;
  KdeintCpuFlags flags = 0;
  if (edx & (1u << 0)) flags |= KDEINT_CPU_FPU;
  if (edx & kaplat::kEdxMmx) flags |= KDEINT_CPU_MMX;
  if (edx & kaplat::kEdxCmov) flags |= KDEINT_CPU_CMOV;
  if (edx & kaplat::kEdxSse) flags |= KDEINT_CPU_SSE;
  if (edx & kaplat::kEdxSse2) flags |= KDEINT_CPU_SSE2;
  if (edx & (1u << 28)) flags |= KDEINT_CPU_HTT;
  if (ecx & kaplat::kEcxSse3) flags |= KDEINT_CPU_SSE3;
  if (ecx & kaplat::kEcxSsse3) flags |= KDEINT_CPU_SSSE3;
  if (VendorIs(vendor, "AuthenticAMD")) {
    if (ext_edx & (1u << 31)) flags |= KDEINT_CPU_3DNOW;
    if (ext_edx & (1u << 30)) flags |= KDEINT_CPU_3DNOWEXT;
    if (ext_edx & (1u << 29)) flags |= KDEINT_CPU_LONGMODE;
  }
  if (VendorIs(vendor, "CyrixInstead") && (ext_edx & (1u << 24))) flags |= KDEINT_CPU_MMXEXT;

  if (!kaplat::TestInstructionRuns(kaplat::ProbeInsn::kSse)) flags &= ~KDEINT_CPU_SSE;
  if (!kaplat::TestInstructionRuns(kaplat::ProbeInsn::kSse2)) flags &= ~KDEINT_CPU_SSE2;
  return flags;
}
