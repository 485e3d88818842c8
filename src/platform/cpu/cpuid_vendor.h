// The processor's vendor string and its extended leaf 0x80000001, for the
// libraries whose feature word also holds the vendor-specific extensions
// (3DNow!, extended MMX) that only the extended leaf reports.
#pragma once
#include <stdint.h>

namespace kaplat {

struct CpuidVendorBits {
  bool has_cpuid;         // as CpuidBits::has_cpuid: leaf 1 can be read
  char vendor[13];        // leaf 0 EBX, EDX, ECX, zero-terminated; empty without CPUID
  uint32_t max_ext_leaf;  // leaf 0x80000000 EAX; 0 without CPUID
  uint32_t edx_ext;       // leaf 0x80000001 EDX, 0 when max_ext_leaf < 0x80000001
  uint32_t ecx_ext;       // leaf 0x80000001 ECX, likewise
};

CpuidVendorBits ReadCpuidVendor();

}  // namespace kaplat
