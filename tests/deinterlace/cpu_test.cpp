// The processor probe and the end-of-SIMD hook.
#include <gtest/gtest.h>

#include "deint_pictures.h"
#include "deinterlace/kdeint.h"
#include "platform/cpu/cpu_probe.h"
#include "platform/cpu/cpuid_vendor.h"

#include <string.h>

namespace {

using namespace deinttest;

// Checks the detected flags against the raw CPUID bits, then lets one probe instruction at a time
// fault. Detection has to run afresh on each call for this to work.
TEST(KdeintCpu, FaultingTestInstructionClearsItsFeature) {
  const KdeintCpuFlags normal = Kdeint_DetectCpu();
  const kaplat::CpuidBits bits = kaplat::ReadCpuid();
  EXPECT_EQ((normal & KDEINT_CPU_MMX) != 0, (bits.edx1 & kaplat::kEdxMmx) != 0);
  EXPECT_EQ((normal & KDEINT_CPU_SSE2) != 0, (bits.edx1 & kaplat::kEdxSse2) != 0);
  // The extensions of leaf 0x80000001 count only on their vendor's processors.
  const kaplat::CpuidVendorBits ext = kaplat::ReadCpuidVendor();
  const bool amd = strcmp(ext.vendor, "AuthenticAMD") == 0;
  const bool cyrix = strcmp(ext.vendor, "CyrixInstead") == 0;
  const struct {
    KdeintCpuFlags flag;
    bool vendor;
    uint32_t bit;
  } vendorBits[] = {{KDEINT_CPU_3DNOW, amd, 31},
                    {KDEINT_CPU_3DNOWEXT, amd, 30},
                    {KDEINT_CPU_LONGMODE, amd, 29},
                    {KDEINT_CPU_MMXEXT, cyrix, 24}};
  // Both sides are reduced to a truth value, so a bit that is set on another vendor's processor
  // must still leave the flag clear.
  for (const auto& v : vendorBits)
    EXPECT_EQ((normal & v.flag) != 0, v.vendor && ((ext.edx_ext >> v.bit) & 1) != 0) << v.flag;

  kaplat::ForceProbeFaultForTest(kaplat::ProbeInsn::kSse, true);
  const KdeintCpuFlags no_sse = Kdeint_DetectCpu();
  // Each forced fault is taken back before the next one is set, so that a result lacks one feature
  // at most and later tests see the real processor.
  kaplat::ForceProbeFaultForTest(kaplat::ProbeInsn::kSse, false);
  kaplat::ForceProbeFaultForTest(kaplat::ProbeInsn::kSse2, true);
  const KdeintCpuFlags no_sse2 = Kdeint_DetectCpu();
  kaplat::ForceProbeFaultForTest(kaplat::ProbeInsn::kSse2, false);

  // Losing SSE must not take SSE2 with it; the whole flag word is compared, not just the one bit.
  EXPECT_EQ(no_sse, normal & ~KDEINT_CPU_SSE);
  EXPECT_EQ(no_sse2, normal & ~KDEINT_CPU_SSE2);
  EXPECT_EQ(Kdeint_DetectCpu(), normal);
}

// The comb kernel leaves the MMX state set; the end hook must give the x87
// stack back before the caller computes in floating point again.
TEST(KdeintCpu, X87WorksAfterMmxKernels) {
  if ((Kdeint_DetectCpu() & (KDEINT_CPU_MMX | KDEINT_CPU_SSE)) != (KDEINT_CPU_MMX | KDEINT_CPU_SSE))
    GTEST_SKIP() << "no MMX with SSE";
  Instance i(Kdeint_Create(6, 64, 16, kYV12, nullptr, 0));
  ASSERT_NE(i.c, nullptr);
  Picture prev(kYV12, 64, 16), cur(kYV12, 64, 16), out(kYV12, 64, 16);
  prev.FillRandom(1);
  cur.FillRandom(2);
  DeintFrameRecord r = Record(&out, nullptr, &prev, &cur, nullptr, 1);
  ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
  // The volatile operands keep the compiler from working the sum out beforehand. 1.5 * 2.25 +
  // 0.125 is exactly 3.5, so an equality test is sound; an x87 stack still marked full would give
  // a NaN instead.
  volatile double a = 1.5, b = 2.25;
  volatile long double c = static_cast<long double>(a) * b + 0.125L;
  EXPECT_EQ(static_cast<double>(c), 3.5);
  volatile float f = 0.1f;
  EXPECT_FLOAT_EQ(f * 10.0f, 1.0f);
}

}  // namespace
