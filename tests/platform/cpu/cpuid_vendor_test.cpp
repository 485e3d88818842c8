#include "platform/cpu/cpuid_vendor.h"

#include <cpuid.h>
#include <gtest/gtest.h>
#include <string.h>

#include "platform/cpu/cpu_probe.h"

// The reader against CPUID executed here directly, on the machine that runs
// the tests (an x86-64 class processor, also under Wine's 32-bit processes).
TEST(CpuidVendor, MatchesTheLeavesOfThisProcessor) {
  const kaplat::CpuidVendorBits bits = kaplat::ReadCpuidVendor();
  ASSERT_TRUE(bits.has_cpuid);
  EXPECT_EQ(bits.has_cpuid, kaplat::ReadCpuid().has_cpuid);

  // Twelve printable ASCII bytes, then the terminator.
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(bits.vendor[i] >= 0x20 && bits.vendor[i] < 0x7f) << i;
  EXPECT_EQ(bits.vendor[12], '\0');
  unsigned a, b, c, d;
  __cpuid(0, a, b, c, d);
  EXPECT_EQ(memcmp(bits.vendor + 0, &b, 4), 0);
  EXPECT_EQ(memcmp(bits.vendor + 4, &d, 4), 0);
  EXPECT_EQ(memcmp(bits.vendor + 8, &c, 4), 0);

  __cpuid(0x80000000u, a, b, c, d);
  EXPECT_EQ(bits.max_ext_leaf, a);
  // Long mode is reported in leaf 0x80000001 (EDX bit 29), so every x86-64
  // class processor has that leaf.
  ASSERT_GE(bits.max_ext_leaf, 0x80000001u);
  __cpuid(0x80000001u, a, b, c, d);
  EXPECT_EQ(bits.edx_ext, d);
  EXPECT_EQ(bits.ecx_ext, c);
  EXPECT_TRUE(bits.edx_ext & (1u << 29));
}
