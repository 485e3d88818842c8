// Every SIMD row kernel against its portable twin, byte for byte, on the
// guarded-buffer harness: odd widths, unaligned starts, negative strides,
// random and adversarial data. Members whose instruction set the host lacks
// are skipped.
#include <gtest/gtest.h>
#include <malloc.h>

#include <vector>

#include "kernel_check.h"
#include "platform/cpu/cpu_probe.h"
#include "resample/coefficients.h"
#include "resample/row_kernels.h"

namespace {

using kacheck::GuardedPlane;
using kacheck::KernelCase;

enum class Isa { kMmx, kSse2, kSsse3, kAvx2 };

bool HostHas(Isa isa) {
  const kaplat::CpuidBits b = kaplat::ReadCpuid();
  switch (isa) {
    case Isa::kMmx: return b.edx1 & kaplat::kEdxMmx;
    case Isa::kSse2: return b.edx1 & kaplat::kEdxSse2;
    case Isa::kSsse3: return (b.edx1 & kaplat::kEdxSse2) && (b.ecx1 & kaplat::kEcxSsse3);
    case Isa::kAvx2:
      return (b.edx1 & kaplat::kEdxSse2) && kaplat::Avx2Claimed(b) &&
             kaplat::TestInstructionRuns(kaplat::ProbeInsn::kAvx2);
  }
  return false;
}

// Coefficient rows as the scaler holds them: 64-byte aligned.
struct AlignedCoefs {
  int16_t* p;
  explicit AlignedCoefs(size_t n) : p(static_cast<int16_t*>(Resampler_AlignedAlloc(n * 2 + 16, 64))) {}
  ~AlignedCoefs() { Resampler_AlignedFree(p); }
};

// Random coefficients for `taps` taps. Narrow rows keep every sum over 8-bit
// samples inside int16 (what the wide flag guarantees for the 16-bit
// members); wide rows use the whole int16 range.
void RandomRow(int16_t* c, int taps, bool wide, kacheck::Rng& rng) {
  const int lim = wide ? 32767 : 32767 / 255 / taps;
  std::uniform_int_distribution<int> d(wide ? -32768 : -lim, lim);
  for (int j = 0; j < taps; ++j) c[j] = int16_t(d(rng));
}

struct VMember {
  const char* name;
  ResamplerVFilterFn fn, portable;
  int bpp;
  bool wide;
  Isa isa;
};

const VMember kVMembers[] = {
    {"VFilter8_MMX", Resampler_VFilter8_MMX, Resampler_VFilter8_Portable, 1, false, Isa::kMmx},
    {"VFilter8_MMX_Wide", Resampler_VFilter8_MMX_Wide, Resampler_VFilter8_Portable, 1, true, Isa::kMmx},
    {"VFilter24_MMX", Resampler_VFilter24_MMX, Resampler_VFilter24_Portable, 3, false, Isa::kMmx},
    {"VFilter24_MMX_Wide", Resampler_VFilter24_MMX_Wide, Resampler_VFilter24_Portable, 3, true, Isa::kMmx},
    {"VFilter32_MMX", Resampler_VFilter32_MMX, Resampler_VFilter32_Portable, 4, false, Isa::kMmx},
    {"VFilter32_MMX_Wide", Resampler_VFilter32_MMX_Wide, Resampler_VFilter32_Portable, 4, true, Isa::kMmx},
    {"VFilter8_SSE2", Resampler_VFilter8_SSE2, Resampler_VFilter8_Portable, 1, false, Isa::kSse2},
    {"VFilter8_SSE2_Wide", Resampler_VFilter8_SSE2_Wide, Resampler_VFilter8_Portable, 1, true, Isa::kSse2},
    {"VFilter24_SSE2", Resampler_VFilter24_SSE2, Resampler_VFilter24_Portable, 3, false, Isa::kSse2},
    {"VFilter24_SSE2_Wide", Resampler_VFilter24_SSE2_Wide, Resampler_VFilter24_Portable, 3, true, Isa::kSse2},
    {"VFilter32_SSE2", Resampler_VFilter32_SSE2, Resampler_VFilter32_Portable, 4, false, Isa::kSse2},
    {"VFilter32_SSE2_Wide", Resampler_VFilter32_SSE2_Wide, Resampler_VFilter32_Portable, 4, true, Isa::kSse2},
    {"VFilter8_AVX2", Resampler_VFilter8_AVX2, Resampler_VFilter8_Portable, 1, false, Isa::kAvx2},
    {"VFilter8_AVX2_Wide", Resampler_VFilter8_AVX2_Wide, Resampler_VFilter8_Portable, 1, true, Isa::kAvx2},
    {"VFilter24_AVX2", Resampler_VFilter24_AVX2, Resampler_VFilter24_Portable, 3, false, Isa::kAvx2},
    {"VFilter24_AVX2_Wide", Resampler_VFilter24_AVX2_Wide, Resampler_VFilter24_Portable, 3, true, Isa::kAvx2},
    {"VFilter32_AVX2", Resampler_VFilter32_AVX2, Resampler_VFilter32_Portable, 4, false, Isa::kAvx2},
    {"VFilter32_AVX2_Wide", Resampler_VFilter32_AVX2_Wide, Resampler_VFilter32_Portable, 4, true, Isa::kAvx2},
};

TEST(ResampleKernels, VerticalMatchesPortable) {
  const int kTaps[] = {1, 2, 3, 4, 5, 6, 8, 11};
  for (const VMember& m : kVMembers) {
    if (!HostHas(m.isa)) continue;
    int n = 0;
    for (const KernelCase& c : kacheck::StandardCases()) {
      const int taps = kTaps[n++ % 8];
      kacheck::Rng rng(c.seed);
      GuardedPlane src(c.width * m.bpp, 2 * taps + 1, c.misalign, c.negative);
      src.Fill(c.pattern, rng);
      std::vector<int16_t> coefs(taps);
      std::vector<int32_t> steps(taps);
      RandomRow(coefs.data(), taps, m.wide, rng);
      std::uniform_int_distribution<int> rows(0, 2);
      for (int j = 0; j < taps; ++j) steps[j] = int32_t(src.stride() * (j + 1 < taps ? rows(rng) : 0));
      GuardedPlane want(c.width * m.bpp, 1, 0), got(c.width * m.bpp, 1, (c.misalign * 3) % 16);
      m.portable(c.width, taps, coefs.data(), steps.data(), src.origin(), want.origin());
      m.fn(c.width, taps, coefs.data(), steps.data(), src.origin(), got.origin());
      ASSERT_EQ(got.FirstDifference(want), "") << m.name << " taps " << taps << " " << kacheck::Describe(c);
      ASSERT_TRUE(got.GuardsIntact()) << m.name << " wrote outside the row: " << kacheck::Describe(c);
      ASSERT_TRUE(src.GuardsIntact());
    }
  }
}

// Windows longer than the SSE2 members plan for (a shrink by more than 40
// with Lanczos-3) take their step-by-step path.
TEST(ResampleKernels, VerticalMatchesPortableOnVeryLongWindows) {
  const int taps = 300, width = 37;
  for (const VMember& m : kVMembers) {
    if (!HostHas(m.isa)) continue;
    kacheck::Rng rng(taps);
    GuardedPlane src(width * m.bpp, taps / 2, 3, true);
    src.Fill(kacheck::Pattern::kRandom, rng);
    std::vector<int16_t> coefs(taps);
    std::vector<int32_t> steps(taps);
    std::uniform_int_distribution<int> c(-100, 100);
    for (int j = 0; j < taps; ++j) {
      coefs[j] = int16_t(m.wide ? c(rng) : (j % 50 == 0));  // narrow rows keep their sums in int16
      steps[j] = int32_t(src.stride() * (j % 2));
    }
    GuardedPlane want(width * m.bpp, 1), got(width * m.bpp, 1, 5);
    m.portable(width, taps, coefs.data(), steps.data(), src.origin(), want.origin());
    m.fn(width, taps, coefs.data(), steps.data(), src.origin(), got.origin());
    EXPECT_EQ(got.FirstDifference(want), "") << m.name;
    EXPECT_TRUE(got.GuardsIntact()) << m.name;
  }
}

// Rows of real filters are wide (their positive taps sum past 128) yet their
// sums span less than 16 bits, which the wide members may use. Rows at and
// just past that limit, on random data and on the data that drives the sum
// to either end of its range.
TEST(ResampleKernels, VerticalWideMatchesPortableOnFilterRows) {
  const std::vector<std::vector<int16_t>> kRows = {
      {-2, -6, 4, 38, 60, 38, 4, -6, -2, 0},  // a Lanczos-like shrink
      {-1, 9, 56, 56, 9, -1},                  // a Mitchell-like shrink
      {256, 0},       {257, -1},     {128, -128, 0}, {129, -128, 0},
      {-1, 130, -1},  {200, -72, 0}, {1, 1, 1, 125}};
  const int width = 45;
  for (const VMember& m : kVMembers) {
    if (!HostHas(m.isa) || !m.wide) continue;
    for (const std::vector<int16_t>& coefs : kRows) {
      const int taps = int(coefs.size());
      for (int data = 0; data < 3; ++data) {
        kacheck::Rng rng(data + 7 * taps);
        GuardedPlane src(width * m.bpp, taps, data, data == 1);
        src.Fill(kacheck::Pattern::kRandom, rng);
        if (data > 0)  // the largest sum (data 1) or the smallest (data 2)
          for (int j = 0; j < taps; ++j) memset(src.row(j), (coefs[j] > 0) == (data == 1) ? 255 : 0, width * m.bpp);
        std::vector<int32_t> steps(taps, int32_t(src.stride()));
        GuardedPlane want(width * m.bpp, 1), got(width * m.bpp, 1, 3);
        m.portable(width, taps, coefs.data(), steps.data(), src.origin(), want.origin());
        m.fn(width, taps, coefs.data(), steps.data(), src.origin(), got.origin());
        EXPECT_EQ(got.FirstDifference(want), "") << m.name << " row " << coefs[0] << "," << coefs[1] << " data " << data;
        EXPECT_TRUE(got.GuardsIntact()) << m.name;
      }
    }
  }
}

enum class Outputs { kAny, kEven, kMod4 };

struct HMember {
  const char* name;
  ResamplerHFilterFn fn, portable;
  int bpp;
  bool wide;  // 24/32-bit members: whether 16-bit sums are allowed to leave int16
  Isa isa;
  std::vector<int> taps;
  Outputs outputs;
};

const HMember kHMembers[] = {
#define H8(NAME, ISA, ...) {#NAME, Resampler_HFilter8_##NAME, Resampler_HFilter8_Portable, 1, true, ISA, {__VA_ARGS__}, Outputs::kAny}
    H8(MMX_T2, Isa::kMmx, 2), H8(MMX_T4, Isa::kMmx, 4), H8(MMX_T6, Isa::kMmx, 6),
    H8(MMX_N4, Isa::kMmx, 8, 12, 16, 20), H8(MMX_N4r2, Isa::kMmx, 10, 14, 18, 22),
    H8(SSE2_T2, Isa::kSse2, 2), H8(SSE2_T4, Isa::kSse2, 4), H8(SSE2_T6, Isa::kSse2, 6),
    H8(SSE2_T8, Isa::kSse2, 8), H8(SSE2_T10, Isa::kSse2, 10), H8(SSE2_T12, Isa::kSse2, 12),
    H8(SSE2_T14, Isa::kSse2, 14), H8(SSE2_N8, Isa::kSse2, 16, 24, 32), H8(SSE2_N8r2, Isa::kSse2, 18, 26),
    H8(SSE2_N8r4, Isa::kSse2, 20, 28), H8(SSE2_N8r6, Isa::kSse2, 22, 30),
    H8(SSSE3_T2, Isa::kSsse3, 2), H8(SSSE3_T4, Isa::kSsse3, 4), H8(SSSE3_T6, Isa::kSsse3, 6),
    H8(SSSE3_T8, Isa::kSsse3, 8), H8(SSSE3_T10, Isa::kSsse3, 10), H8(SSSE3_T12, Isa::kSsse3, 12),
    H8(SSSE3_T14, Isa::kSsse3, 14), H8(SSSE3_N8, Isa::kSsse3, 16, 24, 32),
    H8(SSSE3_N8r2, Isa::kSsse3, 18, 26), H8(SSSE3_N8r4, Isa::kSsse3, 20, 28),
    H8(SSSE3_N8r6, Isa::kSsse3, 22, 30), H8(AVX2_T4, Isa::kAvx2, 4), H8(AVX2_T6, Isa::kAvx2, 6),
#undef H8
    {"SSE2_T2Mod4", Resampler_HFilter8_SSE2_T2Mod4, Resampler_HFilter8_Portable, 1, true, Isa::kSse2, {2}, Outputs::kMod4},
    {"SSE2_T2Even", Resampler_HFilter8_SSE2_T2Even, Resampler_HFilter8_Portable, 1, true, Isa::kSse2, {2}, Outputs::kEven},
    {"HFilter24_MMX", Resampler_HFilter24_MMX, Resampler_HFilter24_Portable, 3, false, Isa::kMmx, {2, 3, 4, 6}, Outputs::kAny},
    {"HFilter24_MMX_Wide", Resampler_HFilter24_MMX_Wide, Resampler_HFilter24_Portable, 3, true, Isa::kMmx, {2, 3, 4, 6}, Outputs::kAny},
    {"HFilter32_MMX", Resampler_HFilter32_MMX, Resampler_HFilter32_Portable, 4, false, Isa::kMmx, {2, 3, 4, 6}, Outputs::kAny},
    {"HFilter32_MMX_Wide", Resampler_HFilter32_MMX_Wide, Resampler_HFilter32_Portable, 4, true, Isa::kMmx, {2, 3, 4, 6}, Outputs::kAny},
    {"HFilter24_SSE2", Resampler_HFilter24_SSE2, Resampler_HFilter24_Portable, 3, false, Isa::kSse2, {2, 3, 4, 6}, Outputs::kAny},
    {"HFilter24_SSE2_Wide", Resampler_HFilter24_SSE2_Wide, Resampler_HFilter24_Portable, 3, true, Isa::kSse2, {2, 3, 4, 6}, Outputs::kAny},
    {"HFilter32_SSE2", Resampler_HFilter32_SSE2, Resampler_HFilter32_Portable, 4, false, Isa::kSse2, {2, 3, 4, 6}, Outputs::kAny},
    {"HFilter32_SSE2_Wide", Resampler_HFilter32_SSE2_Wide, Resampler_HFilter32_Portable, 4, true, Isa::kSse2, {2, 3, 4, 6}, Outputs::kAny},
};

int OutputsFor(int width, Outputs o) {
  if (o == Outputs::kEven) return width + (width & 1);
  if (o == Outputs::kMod4) return (width + 3) & ~3;
  return width;
}

TEST(ResampleKernels, HorizontalMatchesPortable) {
  for (const HMember& m : kHMembers) {
    if (!HostHas(m.isa)) continue;
    int n = 0;
    for (const KernelCase& c : kacheck::StandardCases()) {
      const int taps = m.taps[n++ % m.taps.size()];
      const int outputs = OutputsFor(c.width, m.outputs);
      kacheck::Rng rng(c.seed);
      // Window starts advance by 0 to 2 pixels, so shrinking, copying and
      // enlarging steps all occur; the last window ends inside the row.
      std::uniform_int_distribution<int> advance(0, 2);
      std::vector<int16_t> steps(outputs);
      int start = 0;
      for (int x = 0; x < outputs; ++x) {
        const int next = x == 0 ? advance(rng) : start + advance(rng);
        steps[x] = int16_t((next - start) * m.bpp);
        start = next;
      }
      const int row_pixels = start + taps;
      GuardedPlane row(row_pixels * m.bpp, 1, c.misalign, false);
      row.Fill(c.pattern, rng);
      AlignedCoefs coefs(size_t(outputs) * taps);
      for (int x = 0; x < outputs; ++x) RandomRow(coefs.p + x * taps, taps, m.wide, rng);
      GuardedPlane want(outputs * m.bpp, 1, 0), got(outputs * m.bpp, 1, (c.misalign * 7) % 16);
      m.portable(outputs, taps, coefs.p, steps.data(), row.origin(), want.origin());
      m.fn(outputs, taps, coefs.p, steps.data(), row.origin(), got.origin());
      ASSERT_EQ(got.FirstDifference(want), "") << m.name << " taps " << taps << " outputs " << outputs << " "
                                               << kacheck::Describe(c);
      ASSERT_TRUE(got.GuardsIntact()) << m.name << " wrote outside the row: " << kacheck::Describe(c);
    }
  }
}

TEST(ResampleKernels, EdgePadCopiesTheEdgePixels) {
  const struct { ResamplerPadFn fn; int bpp; } pads[] = {
      {Resampler_Pad8_Portable, 1}, {Resampler_Pad24_Portable, 3}, {Resampler_Pad32_Portable, 4}};
  for (const auto& p : pads) {
    const int width = 5, margin = 3;
    std::vector<uint8_t> row((width + 2 * margin) * p.bpp + 1, 0xEE);
    for (int i = 0; i < width * p.bpp; ++i) row[margin * p.bpp + i] = uint8_t(10 + i);
    p.fn(width, row.data(), margin);
    for (int i = 0; i < margin; ++i)
      for (int k = 0; k < p.bpp; ++k) {
        EXPECT_EQ(row[i * p.bpp + k], 10 + k);
        EXPECT_EQ(row[(margin + width + i) * p.bpp + k], 10 + (width - 1) * p.bpp + k);
      }
    EXPECT_EQ(row.back(), 0xEE);
  }
}

// The scaler's windows never step back, but a caller's may: a member that
// loads whole windows past their end must then still stay inside the row.
TEST(ResampleKernels, HorizontalMatchesPortableWhenAWindowStepsBack) {
  const int outputs = 41;
  for (const HMember& m : kHMembers) {
    if (!HostHas(m.isa) || m.bpp != 1 || m.outputs != Outputs::kAny) continue;
    const int taps = m.taps[0];
    std::vector<int16_t> steps(outputs, 1);
    steps[0] = 0;
    steps[20] = -3;
    const int row_pixels = outputs - 1 - 4 + taps;  // the last window ends at the row's end
    kacheck::Rng rng(taps);
    GuardedPlane row(row_pixels, 1, 5);
    row.Fill(kacheck::Pattern::kRandom, rng);
    AlignedCoefs coefs(size_t(outputs) * taps);
    for (int x = 0; x < outputs; ++x) RandomRow(coefs.p + x * taps, taps, true, rng);
    GuardedPlane want(outputs, 1), got(outputs, 1, 1);
    m.portable(outputs, taps, coefs.p, steps.data(), row.origin(), want.origin());
    m.fn(outputs, taps, coefs.p, steps.data(), row.origin(), got.origin());
    EXPECT_EQ(got.FirstDifference(want), "") << m.name;
    EXPECT_TRUE(got.GuardsIntact()) << m.name;
  }
}

// Which members are exact for a coefficient row that the table builder marks
// wide: all of them sum 255 x 408 exactly except the 16-bit ones, which wrap
// white to black. So the dispatch must never hand such a row to them.
TEST(ResampleKernels, OnlyWideAnd32BitMembersAreExactOnWideRows) {
  const int16_t row_coefs[6] = {100, -90, 100, -90, 108, 0};
  const int taps = 6;
  // Vertical: rows alternate 255 and 0 under the positive and negative taps.
  const int width = 9;
  std::vector<uint8_t> rows(size_t(taps) * width * 4);
  for (int j = 0; j < taps; ++j) memset(&rows[size_t(j) * width * 4], row_coefs[j] > 0 ? 255 : 0, width * 4);
  std::vector<int32_t> steps(taps, width * 4);
  for (const VMember& m : kVMembers) {
    if (!HostHas(m.isa)) continue;
    std::vector<uint8_t> out(width * m.bpp);
    std::vector<int32_t> s(taps, width * 4);
    m.fn(width, taps, row_coefs, s.data(), rows.data(), out.data());
    const bool exact = out == std::vector<uint8_t>(width * m.bpp, 255);
    EXPECT_EQ(exact, m.wide) << m.name;
  }
  // Horizontal: one output whose window holds the same pattern.
  for (const HMember& m : kHMembers) {
    if (!HostHas(m.isa) || m.outputs != Outputs::kAny) continue;
    const int t = m.taps[0] >= 6 ? m.taps[0] : 6;
    if (t != m.taps[0] && m.bpp == 1) continue;  // fixed-tap 8-bit members below 6 taps
    AlignedCoefs c(16);
    for (int j = 0; j < t; ++j) c.p[j] = j < 6 ? row_coefs[j] : 0;
    std::vector<uint8_t> line(size_t(t) * m.bpp);
    for (int j = 0; j < t; ++j) memset(&line[size_t(j) * m.bpp], j < 6 && row_coefs[j] > 0 ? 255 : 0, m.bpp);
    const int16_t step = 0;
    std::vector<uint8_t> out(m.bpp);
    m.fn(1, t, c.p, &step, line.data(), out.data());
    const bool exact = out == std::vector<uint8_t>(m.bpp, 255);
    EXPECT_EQ(exact, m.wide) << m.name;
  }
}

}  // namespace
