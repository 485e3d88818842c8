// Processor features of the deinterlacing library. SSE and SSE2 count only
// when their test instruction runs: an OS that does not save the XMM state
// faults on them even though CPUID advertises them.
#include <string.h>

#include "deinterlace/kdeint.h"
#include "platform/cpu/cpu_probe.h"
#include "platform/cpu/cpuid_vendor.h"

namespace {

bool VendorIs(const char vendor[13], const char* name) { return strcmp(vendor, name) == 0; }

}  // namespace

extern "C" KdeintCpuFlags Kdeint_DetectCpu(void) {
  const kaplat::CpuidBits bits = kaplat::ReadCpuid();
  if (!bits.has_cpuid) return 0;

  const kaplat::CpuidVendorBits ext = kaplat::ReadCpuidVendor();
  const char* vendor = ext.vendor;
  const uint32_t ext_edx = ext.edx_ext;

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
