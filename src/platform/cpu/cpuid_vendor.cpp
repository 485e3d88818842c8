#include "platform/cpu/cpuid_vendor.h"

#include <cpuid.h>
#include <string.h>

namespace kaplat {

CpuidVendorBits ReadCpuidVendor() {
  CpuidVendorBits bits;
  memset(&bits, 0, sizeof bits);
  unsigned a, b, c, d;
  // The test ReadCpuid makes: CPUID exists and reaches leaf 1. On i386 the
  // helper first checks that the ID bit of EFLAGS toggles, so a processor
  // without the instruction never executes it.
  if (__get_cpuid_max(0, nullptr) < 1) return bits;
  bits.has_cpuid = true;
  __cpuid(0, a, b, c, d);
  memcpy(bits.vendor + 0, &b, 4);
  memcpy(bits.vendor + 4, &d, 4);
  memcpy(bits.vendor + 8, &c, 4);
  __cpuid(0x80000000u, a, b, c, d);
  bits.max_ext_leaf = a;
  if (a >= 0x80000001u) {
    __cpuid(0x80000001u, a, b, c, d);
    bits.edx_ext = d;
    bits.ecx_ext = c;
  }
  return bits;
}

}  // namespace kaplat
