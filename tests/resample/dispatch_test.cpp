// Kernel choice by processor features, create flags, bytes per pixel, taps,
// destination width and wide flags, on feature words set by hand so every
// path is checked whatever the host has.
#include <gtest/gtest.h>

#include <cpuid.h>
#include <string.h>

#include "resample/plane_scaler.h"
#include "resample/row_kernels.h"

namespace {

// The SSE2 word carries the MMX bit too, so a row that shuts SSE2 out by flag 2 still has MMX to
// fall back on. With 8 bits, six taps and kSse2, flags 2 expects the MMX members, while flags 3
// shuts both out and expects the portable ones.
constexpr uint32_t kMmx = kResamplerEdxMmx, kSse2 = kResamplerEdxSse2 | kResamplerEdxMmx;
// Kept apart from the words above because it goes into ECX, not EDX. That lets a row pair SSSE3
// with MMX alone or with an empty EDX word, where the bit by itself must select nothing.
constexpr uint32_t kSsse3Ecx = kResamplerEcxSsse3;
// CPUID reports AVX2 in leaf 7, not in EDX of leaf 1, so this bit is the program's own mark in the
// EDX word. It includes SSE2; the row for AVX2 without SSE2 therefore spells out its bits by hand.
constexpr uint32_t kAvx2 = kSse2 | kResamplerEdxAvx2;

// One row holds the inputs of a choice, then the three functions expected from it. Rows are filled
// by position, so the order of the fields is part of the table: swapping two of the same type
// still compiles but changes what every row means.
struct DispatchCase {
  int bpp;
  int taps;
  // Decides among the two-tap members for 8 bits with SSE2: 640 divides by 4 and expects T2Mod4,
  // 642 is only even and expects T2Even, and 641 is odd and falls back to the one-output T2 member
  // of SSSE3 or SSE2.
  uint32_t width;
  int wide_x, wide_y;
  // EDX comes before ECX here, the reverse of their order in the scaler's cpu array.
  uint32_t edx, ecx, flags;
  // Expected functions are compared by address and never called, so a row may name AVX2 members on
  // a host that lacks them.
  ResamplerVFilterFn vfilter;
  ResamplerHFilterFn hfilter;
  // Depends on bpp alone in these rows: the portable member is expected whatever the features and
  // flags.
  ResamplerPadFn pad;
};

TEST(ResampleDispatch, ChoosesByFeaturesFlagsTapsAndWidth) {
  const DispatchCase cases[] = {
      // 8 bits per pixel: SSSE3 unless flag 4, SSE2 unless flag 2, MMX unless flag 1.
      {8, 6, 641, 0, 0, kSse2, kSsse3Ecx, 0, Resampler_VFilter8_SSE2, Resampler_HFilter8_SSSE3_T6, Resampler_Pad8_Portable},
      {8, 6, 641, 0, 0, kSse2, kSsse3Ecx, 4, Resampler_VFilter8_SSE2, Resampler_HFilter8_SSE2_T6, Resampler_Pad8_Portable},
      {8, 6, 641, 0, 0, kSse2, kSsse3Ecx, 2, Resampler_VFilter8_MMX, Resampler_HFilter8_MMX_T6, Resampler_Pad8_Portable},
      {8, 6, 641, 0, 0, kSse2, kSsse3Ecx, 3, Resampler_VFilter8_Portable, Resampler_HFilter8_Portable, Resampler_Pad8_Portable},
      {8, 6, 641, 0, 0, kSse2, 0, 0, Resampler_VFilter8_SSE2, Resampler_HFilter8_SSE2_T6, Resampler_Pad8_Portable},
      {8, 6, 641, 0, 0, kMmx, kSsse3Ecx, 0, Resampler_VFilter8_MMX, Resampler_HFilter8_MMX_T6, Resampler_Pad8_Portable},
      {8, 6, 641, 0, 0, 0, kSsse3Ecx, 0, Resampler_VFilter8_Portable, Resampler_HFilter8_Portable, Resampler_Pad8_Portable},
      // The vertical wide flag picks the 32-bit vertical members; the
      // horizontal one does not matter for 8 bits.
      {8, 6, 641, 1, 1, kSse2, kSsse3Ecx, 0, Resampler_VFilter8_SSE2_Wide, Resampler_HFilter8_SSSE3_T6, Resampler_Pad8_Portable},
      {8, 6, 641, 1, 1, kSse2, 0, 2, Resampler_VFilter8_MMX_Wide, Resampler_HFilter8_MMX_T6, Resampler_Pad8_Portable},
      // Two taps: the multi-output members replace either family.
      {8, 2, 640, 0, 0, kSse2, kSsse3Ecx, 0, Resampler_VFilter8_SSE2, Resampler_HFilter8_SSE2_T2Mod4, Resampler_Pad8_Portable},
      {8, 2, 642, 0, 0, kSse2, kSsse3Ecx, 0, Resampler_VFilter8_SSE2, Resampler_HFilter8_SSE2_T2Even, Resampler_Pad8_Portable},
      {8, 2, 641, 0, 0, kSse2, kSsse3Ecx, 0, Resampler_VFilter8_SSE2, Resampler_HFilter8_SSSE3_T2, Resampler_Pad8_Portable},
      {8, 2, 641, 0, 0, kSse2, kSsse3Ecx, 4, Resampler_VFilter8_SSE2, Resampler_HFilter8_SSE2_T2, Resampler_Pad8_Portable},
      {8, 4, 640, 0, 0, kSse2, 0, 0, Resampler_VFilter8_SSE2, Resampler_HFilter8_SSE2_T4, Resampler_Pad8_Portable},
      {8, 4, 640, 0, 0, kSse2, kSsse3Ecx, 0, Resampler_VFilter8_SSE2, Resampler_HFilter8_SSSE3_T4, Resampler_Pad8_Portable},
      {8, 4, 641, 0, 0, kSse2, kSsse3Ecx, 0, Resampler_VFilter8_SSE2, Resampler_HFilter8_SSSE3_T4, Resampler_Pad8_Portable},
      {8, 4, 640, 0, 0, kMmx, 0, 0, Resampler_VFilter8_MMX, Resampler_HFilter8_MMX_T4, Resampler_Pad8_Portable},
      // Larger tap counts by T mod 8 (SSE2, SSSE3) or T mod 4 (MMX).
      {8, 16, 641, 0, 0, kSse2, kSsse3Ecx, 0, Resampler_VFilter8_SSE2, Resampler_HFilter8_SSSE3_N8, Resampler_Pad8_Portable},
      {8, 18, 641, 0, 0, kSse2, kSsse3Ecx, 0, Resampler_VFilter8_SSE2, Resampler_HFilter8_SSSE3_N8r2, Resampler_Pad8_Portable},
      {8, 20, 641, 0, 0, kSse2, 0, 0, Resampler_VFilter8_SSE2, Resampler_HFilter8_SSE2_N8r4, Resampler_Pad8_Portable},
      {8, 22, 641, 0, 0, kSse2, 0, 0, Resampler_VFilter8_SSE2, Resampler_HFilter8_SSE2_N8r6, Resampler_Pad8_Portable},
      {8, 14, 641, 0, 0, kSse2, 0, 0, Resampler_VFilter8_SSE2, Resampler_HFilter8_SSE2_T14, Resampler_Pad8_Portable},
      {8, 8, 641, 0, 0, kMmx, 0, 0, Resampler_VFilter8_MMX, Resampler_HFilter8_MMX_N4, Resampler_Pad8_Portable},
      {8, 10, 641, 0, 0, kMmx, 0, 0, Resampler_VFilter8_MMX, Resampler_HFilter8_MMX_N4r2, Resampler_Pad8_Portable},
      // 24 and 32 bits: each axis's wide flag picks its member; no SSSE3.
      {24, 6, 641, 0, 1, kSse2, kSsse3Ecx, 0, Resampler_VFilter24_SSE2_Wide, Resampler_HFilter24_SSE2, Resampler_Pad24_Portable},
      {24, 6, 641, 1, 0, kSse2, kSsse3Ecx, 2, Resampler_VFilter24_MMX, Resampler_HFilter24_MMX_Wide, Resampler_Pad24_Portable},
      {24, 6, 641, 1, 1, kSse2, kSsse3Ecx, 3, Resampler_VFilter24_Portable, Resampler_HFilter24_Portable, Resampler_Pad24_Portable},
      {32, 2, 640, 1, 0, kSse2, kSsse3Ecx, 0, Resampler_VFilter32_SSE2, Resampler_HFilter32_SSE2_Wide, Resampler_Pad32_Portable},
      {32, 2, 640, 0, 1, kMmx, 0, 0, Resampler_VFilter32_MMX_Wide, Resampler_HFilter32_MMX, Resampler_Pad32_Portable},
      {32, 2, 640, 0, 0, kSse2, 0, 3, Resampler_VFilter32_Portable, Resampler_HFilter32_Portable, Resampler_Pad32_Portable},
      // The AVX2 bit replaces the SSE2 vertical members, unless flag 16 or
      // flag 2 (it sits on the SSE2 path) keeps it out, or SSE2 is missing.
      // For 8 bits it replaces the SSSE3 horizontal members of four and six
      // taps too, unless flag 4 keeps SSSE3 out.
      {8, 6, 641, 0, 0, kAvx2, kSsse3Ecx, 0, Resampler_VFilter8_AVX2, Resampler_HFilter8_AVX2_T6, Resampler_Pad8_Portable},
      {8, 4, 640, 0, 0, kAvx2, kSsse3Ecx, 0, Resampler_VFilter8_AVX2, Resampler_HFilter8_AVX2_T4, Resampler_Pad8_Portable},
      {8, 4, 641, 1, 1, kAvx2, kSsse3Ecx, 0, Resampler_VFilter8_AVX2_Wide, Resampler_HFilter8_AVX2_T4, Resampler_Pad8_Portable},
      {8, 4, 641, 0, 0, kAvx2, kSsse3Ecx, 4, Resampler_VFilter8_AVX2, Resampler_HFilter8_SSE2_T4, Resampler_Pad8_Portable},
      {8, 4, 641, 0, 0, kAvx2, 0, 0, Resampler_VFilter8_AVX2, Resampler_HFilter8_SSE2_T4, Resampler_Pad8_Portable},
      {8, 4, 641, 0, 0, kAvx2, kSsse3Ecx, 16, Resampler_VFilter8_SSE2, Resampler_HFilter8_SSSE3_T4, Resampler_Pad8_Portable},
      {8, 8, 641, 0, 0, kAvx2, kSsse3Ecx, 0, Resampler_VFilter8_AVX2, Resampler_HFilter8_SSSE3_T8, Resampler_Pad8_Portable},
      {8, 2, 640, 0, 0, kAvx2, kSsse3Ecx, 0, Resampler_VFilter8_AVX2, Resampler_HFilter8_SSE2_T2Mod4, Resampler_Pad8_Portable},
      {8, 6, 641, 1, 1, kAvx2, kSsse3Ecx, 4, Resampler_VFilter8_AVX2_Wide, Resampler_HFilter8_SSE2_T6, Resampler_Pad8_Portable},
      {8, 6, 641, 0, 0, kAvx2, kSsse3Ecx, 16, Resampler_VFilter8_SSE2, Resampler_HFilter8_SSSE3_T6, Resampler_Pad8_Portable},
      {8, 6, 641, 0, 0, kAvx2, kSsse3Ecx, 2, Resampler_VFilter8_MMX, Resampler_HFilter8_MMX_T6, Resampler_Pad8_Portable},
      {8, 6, 641, 0, 0, kMmx | kResamplerEdxAvx2, 0, 0, Resampler_VFilter8_MMX, Resampler_HFilter8_MMX_T6, Resampler_Pad8_Portable},
      {24, 6, 641, 0, 1, kAvx2, 0, 0, Resampler_VFilter24_AVX2_Wide, Resampler_HFilter24_SSE2, Resampler_Pad24_Portable},
      {24, 6, 641, 1, 0, kAvx2, 0, 0, Resampler_VFilter24_AVX2, Resampler_HFilter24_SSE2_Wide, Resampler_Pad24_Portable},
      {32, 2, 640, 0, 1, kAvx2, 0, 0, Resampler_VFilter32_AVX2_Wide, Resampler_HFilter32_SSE2, Resampler_Pad32_Portable},
      {32, 2, 640, 0, 0, kAvx2, 0, 16, Resampler_VFilter32_SSE2, Resampler_HFilter32_SSE2, Resampler_Pad32_Portable},
  };
  // Counts from zero in table order, so "case 10" is the two-tap row of width 642. A row inserted
  // in the middle renumbers those after it.
  int i = 0;
  for (const DispatchCase& c : cases) {
    PlaneScaler s;
    // The scaler is filled by hand instead of created, so it owns no tables and needs no free.
    // Clearing it for each row also keeps a pointer chosen for one row from passing as the result
    // of the next.
    memset(&s, 0, sizeof s);
    s.bits_per_pixel = c.bpp;
    // Only the horizontal count is set; the vertical one stays zero, so the vertical choice is
    // checked without it.
    s.taps_x = c.taps;
    s.dst_width = c.width;
    s.wide_x = c.wide_x;
    s.wide_y = c.wide_y;
    // The words lie in CPUID's order EAX, EBX, ECX, EDX, hence 2 and 3; the first two stay zero.
    s.cpu[2] = c.ecx;
    s.cpu[3] = c.edx;
    // Has to follow the assignments above, since the choice is made from those fields and the
    // flags.
    Resampler_ChooseKernels(&s, c.flags);
    EXPECT_EQ(s.vfilter, c.vfilter) << "case " << i;
    EXPECT_EQ(s.hfilter, c.hfilter) << "case " << i;
    EXPECT_EQ(s.pad, c.pad) << "case " << i;
    ++i;
  }
}

TEST(ResampleDispatch, ReadsCpuidLeaf1) {
  // Element 0 carries the leaf number in and EAX out.
  uint32_t regs[4] = {1, 0, 0, 0};
  Resampler_CpuId(regs);
  unsigned a, b, c, d;
  // Stops the test if the leaf is not available, because a to d would then be compared without
  // having been set.
  ASSERT_TRUE(__get_cpuid(1, &a, &b, &c, &d));
  EXPECT_EQ(regs[0], a);
  // EBX is left out: in leaf 1 its top byte is the APIC ID of the processor that runs the
  // instruction, so two reads can differ when the thread moves between them.
  EXPECT_EQ(regs[2], c);
  EXPECT_EQ(regs[3], d);
}

}  // namespace
