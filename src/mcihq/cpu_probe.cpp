// Processor features of the high-quality interpolator. The kernel tables look
// at MMX, SSE and SSE2 only; SSE and SSE2 count only when their test
// instruction runs, since a system that does not save the XMM state faults on
// them although CPUID advertises them.
#include <string.h>

#include "mcihq/mcihq_context.h"
#include "platform/cpu/cpu_probe.h"
#include "platform/cpu/cpuid_vendor.h"

extern "C" {

int32_t MciHqCpuId(MciHqCpuRegisters* r) {
  const kaplat::CpuidBits leaf1 = kaplat::ReadCpuid();
  if (!leaf1.has_cpuid) return 0;
  const kaplat::CpuidVendorBits vendor = kaplat::ReadCpuidVendor();
  memcpy(r->vendor, vendor.vendor, sizeof r->vendor);
  r->edx1 = leaf1.edx1;
  r->ecx1 = leaf1.ecx1;
  r->edxExt = vendor.edx_ext;
  r->ecxExt = vendor.ecx_ext;
  return 1;
}

uint32_t MciHqDetectCpu(void) {
  MciHqCpuRegisters r;
  memset(&r, 0, sizeof r);
  if (!MciHqCpuId(&r)) return 0;
  const bool amd = strcmp(r.vendor, "AuthenticAMD") == 0;
  const bool cyrix = strcmp(r.vendor, "CyrixInstead") == 0;
  struct Bit {
    uint32_t feature;
    bool set;
  } const bits[] = {
      {0x1, (r.edx1 & (1u << 0)) != 0},
      {0x2, (r.edx1 & (1u << 23)) != 0},
      {0x4, (r.edx1 & (1u << 15)) != 0},
      {0x8, amd && (r.edxExt & (1u << 31))},
      {0x10, cyrix && (r.edxExt & (1u << 22))},
      {0x20, (r.edx1 & (1u << 25)) != 0},
      {0x40, amd && (r.edxExt & (1u << 30))},
      {0x80, (r.edx1 & (1u << 26)) != 0},
      {0x100, (r.edx1 & (1u << 28)) != 0},
      {0x200, (r.ecx1 & (1u << 0)) != 0},
      {0x400, amd && (r.edxExt & (1u << 29))},
      {0x4000, (r.ecx1 & (1u << 9)) != 0},
      {0x8000, (r.ecx1 & (1u << 19)) != 0},
      {0x10000, (r.ecx1 & (1u << 20)) != 0},
      {0x20000, (r.ecxExt & (1u << 11)) != 0},
  };
  uint32_t word = 0;
  for (const Bit& b : bits)
    if (b.set) word |= b.feature;
  if (!kaplat::TestInstructionRuns(kaplat::ProbeInsn::kSse)) word &= ~kMciHqCpuSse;
  if (!kaplat::TestInstructionRuns(kaplat::ProbeInsn::kSse2)) word &= ~kMciHqCpuSse2;
  return word;
}

}  // extern "C"
