// Every SIMD kernel against its portable twin, byte for byte: first the row
// kernels in guarded rows at odd widths and offsets, then whole methods with
// the CPU mask off and on. Blend's SSE2 rounding is the one allowed
// difference, and it is asserted as exactly that.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "deint_pictures.h"
#include "deinterlace/blend_rows.h"
#include "deinterlace/comb_rows.h"
#include "deinterlace/end_hook.h"
#include "deinterlace/kdeint.h"
#include "deinterlace/kead_rows.h"
#include "kernel_check.h"

namespace {

using kacheck::GuardedPlane;
using kacheck::KernelCase;
using namespace deinttest;

// Detection runs once, on the first call. A combined mask passes only when all its bits are
// present, so KDEINT_CPU_MMX | KDEINT_CPU_SSE fails on a CPU with just one of them. The row tests
// below call kernels directly, bypassing the library's own selection, so they must ask here first.
bool Has(KdeintCpuFlags need) {
  static const KdeintCpuFlags detected = Kdeint_DetectCpu();
  return (detected & need) == need;
}

// Kead's SSE2 kernels have a minimum width, so narrower standard cases are dropped rather than run
// outside that precondition. The two frame widths added at the end get seeds 100 and 101, so their
// random data differs.
std::vector<KernelCase> WideCases() {
  std::vector<KernelCase> cases;
  for (const KernelCase& c : kacheck::StandardCases(1))
    if (c.width >= kdeint::kKeadSimdMinWidth) cases.push_back(c);
  unsigned seed = 100;
  for (int w : {720, 1920}) cases.push_back({w, 1, 3, false, kacheck::Pattern::kRandom, seed++});
  return cases;
}

// Input rows for one kernel call. Each sits in its own guarded plane, 3 bytes further off
// alignment than the one before: misalign 5 gives offsets 5, 8 and 11. Even rows take the case's
// pattern and odd rows are random, so a flat pattern still meets varied neighbours. One generator
// runs through all rows, which makes the data depend on the seed and on the order of filling.
struct Rows {
  std::vector<GuardedPlane> in;
  explicit Rows(const KernelCase& c, int count) {
    kacheck::Rng rng(c.seed);
    // Reserved up front so that adding a plane never moves the ones already filled.
    in.reserve(count);
    for (int i = 0; i < count; ++i) {
      in.emplace_back(c.width, 1, (c.misalign + 3 * i) % 16);
      in.back().Fill(i % 2 ? kacheck::Pattern::kRandom : c.pattern, rng);
    }
  }
  const uint8_t* operator[](int i) const { return in[i].row(0); }
};

// Averaging twice rounds up twice, so the SSE2 result can exceed the exact one by 1 but never fall
// below it.
TEST(SimdRows, BlendDiffersOnlyByItsRounding) {
  if (!Has(KDEINT_CPU_SSE2)) GTEST_SKIP() << "no SSE2";
  for (const KernelCase& c : kacheck::StandardCases(1)) {
    SCOPED_TRACE(kacheck::Describe(c));
    const Rows rows(c, 3);
    // The two outputs sit 7 bytes apart in alignment, so the SSE2 store is tried at offsets the
    // reference does not share.
    GuardedPlane ref(c.width, 1, c.misalign), simd(c.width, 1, (c.misalign + 7) % 16);
    kdeint::BlendRow_C(ref.row(0), rows[0], rows[1], rows[2], c.width);
    kdeint::BlendRow_SSE2(simd.row(0), rows[0], rows[1], rows[2], c.width);
    for (int x = 0; x < c.width; ++x) {
      const int d = simd.row(0)[x] - ref.row(0)[x];
      // Only whole 16-byte blocks may round differently; the tail must match exactly. At width 37,
      // columns 0 to 31 may be one higher and columns 32 to 36 must be equal.
      ASSERT_TRUE(x < (c.width & ~15) ? (d == 0 || d == 1) : d == 0) << x;
    }
    EXPECT_TRUE(simd.GuardsIntact() && ref.GuardsIntact());
  }
  // Lines 0, 0, 1: exact (0 + 0 + 1 + 2) >> 2 = 0, the average of averages 1.
  std::vector<uint8_t> zero(32, 0), one(32, 1), c_out(32), s_out(32);
  kdeint::BlendRow_C(c_out.data(), zero.data(), zero.data(), one.data(), 32);
  kdeint::BlendRow_SSE2(s_out.data(), zero.data(), zero.data(), one.data(), 32);
  EXPECT_EQ(c_out[0], 0);
  // The loop above would also accept a difference of 0 everywhere; this pins an input where the
  // two must differ.
  EXPECT_EQ(s_out[0], 1);
}

TEST(SimdRows, KeadDiffRow) {
  if (!Has(KDEINT_CPU_SSE2)) GTEST_SKIP() << "no SSE2";
  for (const KernelCase& c : WideCases())
    for (int d = -2; d <= 2; ++d) {
      // The offset d goes into the trace because five runs share one case description.
      SCOPED_TRACE(kacheck::Describe(c) + " d=" + std::to_string(d));
      const Rows rows(c, 2);
      GuardedPlane ref(c.width, 1, c.misalign), simd(c.width, 1, (c.misalign + 9) % 16);
      kdeint::KeadDiffRow_C(ref.row(0), rows[0], rows[1], d, c.width);
      kdeint::KeadDiffRow_SSE2(simd.row(0), rows[0], rows[1], d, c.width);
      // FirstDifference gives an empty string when the planes match, so a failure prints where
      // they part.
      EXPECT_EQ(simd.FirstDifference(ref), "");
      EXPECT_TRUE(simd.GuardsIntact());
    }
}

TEST(SimdRows, KeadInterpRow) {
  if (!Has(KDEINT_CPU_SSE2)) GTEST_SKIP() << "no SSE2";
  for (const KernelCase& c : WideCases()) {
    SCOPED_TRACE(kacheck::Describe(c));
    // up, dn, pf, nf, then five difference rows with their fixed border columns.
    Rows rows(c, 9);
    // Both kernels receive this same row through diff, so its guards are checked once, after both
    // have run.
    GuardedPlane spatial(c.width, 1, c.misalign);
    kdeint::KeadRows diff;
    diff.spatial = spatial.row(0);
    for (int d = 0; d < 5; ++d) {
      uint8_t* r = rows.in[4 + d].row(0);
      // Rows left arbitrary bytes here, so the two outermost columns on each side are overwritten
      // to meet the kernels' precondition: 0 in the middle difference row and 255 in the other
      // four, which makes the middle one the smallest there.
      for (int x : {0, 1, c.width - 2, c.width - 1}) r[x] = d == 2 ? 0 : 255;
      diff.diff[d] = r;
    }
    GuardedPlane ref(c.width, 1, c.misalign), simd(c.width, 1, (c.misalign + 5) % 16);
    kdeint::KeadInterpRow_C(ref.row(0), rows[0], rows[1], rows[2], rows[3], diff, c.width);
    kdeint::KeadInterpRow_SSE2(simd.row(0), rows[0], rows[1], rows[2], rows[3], diff, c.width);
    EXPECT_EQ(simd.FirstDifference(ref), "");
    EXPECT_TRUE(simd.GuardsIntact() && spatial.GuardsIntact());
  }
}

TEST(SimdRows, CombRow) {
  if (!Has(KDEINT_CPU_MMX | KDEINT_CPU_SSE)) GTEST_SKIP() << "no MMX with SSE";
  // Every bit set, none set, and a mix of full, empty and partly set bytes.
  const uint64_t masks[] = {~0ull, 0, 0x00FF00FF12345601ull};
  int i = 0;
  for (const KernelCase& base : kacheck::StandardCases(1)) {
    KernelCase c = base;
    // Rounds up, so width 9 becomes 16 and 720 stays as it is.
    c.width = (c.width + 7) & ~7;  // whole groups of 8
    c.misalign &= ~7;              // groups start 8-aligned in the work frames
    // Both ends of the byte range, plus 127 and 128 on either side of the sign bit: MMX compares
    // bytes for greater-than only as signed values, so a kernel that forgot this would go wrong
    // there.
    for (int threshold : {0, 1, 5, 127, 128, 255}) {
      SCOPED_TRACE(kacheck::Describe(c) + " T=" + std::to_string(threshold));
      const Rows rows(c, 3);
      // Six thresholds against three masks keep the pairing the same in every case: 0 and 127 get
      // the full mask, 1 and 128 the empty one, 5 and 255 the mixed one.
      const uint64_t mask = masks[i++ % 3];
      GuardedPlane ref(c.width, 1, c.misalign), simd(c.width, 1, c.misalign);
      kdeint::CombRow_C(ref.row(0), rows[0], rows[1], rows[2], c.width, threshold, mask);
      kdeint::CombRow_MMXSSE(simd.row(0), rows[0], rows[1], rows[2], c.width, threshold, mask);
      EXPECT_EQ(simd.FirstDifference(ref), "");
      EXPECT_TRUE(simd.GuardsIntact());
    }
  }
  // MMX registers overlay the x87 stack, so floating-point code run later in this process could
  // fail without this.
  kdeint::EndHookEmms();  // the kernel leaves that to the library's end hook
}

// Each kernel is picked only with every instruction set it uses.
TEST(SimdSelection, KernelsNeedTheirInstructionSets) {
  // Only function pointers are compared and no kernel is called, so this test needs no CPU check.
  const KdeintCpuFlags mmx = KDEINT_CPU_MMX, sse = KDEINT_CPU_SSE, sse2 = KDEINT_CPU_SSE2;
  struct Case {
    KdeintCpuFlags cpu;
    bool comb_simd, blend_simd;
  } cases[] = {{0, false, false},          {mmx, false, false},        {sse, false, false},
               {mmx | sse, true, false},   {sse2, false, true},        {mmx | sse | sse2, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cpu);
    EXPECT_EQ(kdeint::SelectCombRow(c.cpu) == kdeint::CombRow_MMXSSE, c.comb_simd);
    EXPECT_EQ(kdeint::SelectBlendRow(c.cpu) == kdeint::BlendRow_SSE2, c.blend_simd);
    // Kead's row kernel also depends on SSE2 alone, so blend's expectation serves for it at width
    // 64. One column less must fall back whatever the flags.
    EXPECT_EQ(kdeint::SelectKeadKernels(c.cpu, 64).interp_row == kdeint::KeadInterpRow_SSE2, c.blend_simd);
    EXPECT_EQ(kdeint::SelectKeadKernels(c.cpu, 63).interp_row == kdeint::KeadInterpRow_SSE2, false);
  }
}

// Whole methods: the same record through instances under each CPU mask,
// each compared with the portable one.
struct FrameCase {
  int32_t method;
  uint32_t fourcc;
  int width;
  // -1 makes the stride negative, so that rows run upwards in memory.
  int stride_sign;
  uint32_t flags;
};

// Both outputs of one call under `mask`.
void RunMethod(const FrameCase& c, uint32_t mask, const Picture& prev, const Picture& cur,
               const Picture& next, Picture& a, Picture& b) {
  // A new instance for each call, so nothing carries over from one mask to the next.
  Instance i(Kdeint_CreateEx(c.method, c.width, cur.Rows(0), c.fourcc, mask, nullptr, 0));
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_NE(i.c, nullptr);
  DeintFrameRecord r = Record(&a, &b, &prev, &cur, &next, c.flags);
  ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
  EXPECT_TRUE(a.SentinelsIntact() && b.SentinelsIntact());
}

// Equal bytes, except that blend's SSE2 rows may come out one higher in
// their 16-byte blocks.
void ExpectSame(const Picture& ref, const Picture& simd, bool blend_rounding) {
  for (int p = 0; p < ref.planes(); ++p)
    for (int y = 0; y < ref.Rows(p); ++y) {
      // Equal rows are the usual case; the byte loop runs only to judge or locate a difference.
      if (memcmp(ref.row(p, y), simd.row(p, y), ref.Columns(p)) == 0) continue;
      const int vec = ref.Columns(p) & ~15;
      for (int x = 0; x < ref.Columns(p); ++x) {
        const int d = simd.at(p, x, y) - ref.at(p, x, y);
        ASSERT_TRUE(d == 0 || (blend_rounding && x < vec && d == 1)) << "plane " << p << " " << x << "," << y;
      }
    }
}

TEST(SimdMethods, EveryMaskGivesThePortableBytes) {
  std::vector<FrameCase> cases;
  const uint32_t flag_sets[] = {0, DEINT_TOP_FIELD_FIRST, DEINT_TOP_FIELD_FIRST | DEINT_B_HAS_FIELD};
  int n = 0;
  for (int32_t method : {2, 6, 8})  // the methods with SIMD kernels
    for (uint32_t fourcc : {kYV12, kNV12, kY800})
      for (int w : {64, 65, 720, 1920}) {
        if (method == 6 && fourcc == kY800) continue;
        // n counts kept cases only and drives both choices, so the negative stride always comes
        // together with DEINT_B_HAS_FIELD.
        cases.push_back({method, fourcc, w, (n % 3 == 2) ? -1 : 1, flag_sets[n % 3]});
        ++n;
      }
  // MMX alone selects no SIMD comb or blend kernel, so it must match the reference too. The last
  // mask hides nothing the CPU has.
  const uint32_t masks[] = {KDEINT_CPU_MMX, KDEINT_CPU_MMX | KDEINT_CPU_SSE, KDEINT_CPU_SSE2, 0xFFFFFFFFu};
  constexpr int kH = 10;
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << " fourcc " << c.fourcc << " w " << c.width
                                    << " flags " << c.flags << " sign " << c.stride_sign);
    // The chroma formats need an even picture width, so 65 becomes 64; kY800 keeps 65 and with it
    // an odd tail.
    const int w = c.fourcc == kY800 ? c.width : c.width & ~1;
    const int stride = c.stride_sign * (w + 16);
    Picture prev(c.fourcc, w, kH, stride), cur(c.fourcc, w, kH, stride), next(c.fourcc, w, kH, stride);
    prev.FillRandom(c.method * 3 + 1);
    cur.FillRandom(c.method * 3 + 2);
    next.FillRandom(c.method * 3 + 3);
    // Still areas too, so that kead's mix and kavideo's comb go both ways.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < w / 2; ++x) prev.at(0, x, y) = next.at(0, x, y) = cur.at(0, x, y);
    Picture ref_a(c.fourcc, w, kH, stride), ref_b(c.fourcc, w, kH, stride);
    // Mask 0 leaves only the portable kernels, which makes this the reference.
    RunMethod(c, 0, prev, cur, next, ref_a, ref_b);
    for (uint32_t mask : masks) {
      SCOPED_TRACE(testing::Message() << "mask " << mask);
      Picture a(c.fourcc, w, kH, stride), b(c.fourcc, w, kH, stride);
      RunMethod(c, mask, prev, cur, next, a, b);
      // The tolerance applies only when blend's SSE2 kernel can really have run: under MMX | SSE,
      // or on a CPU without SSE2, blend must match byte for byte.
      const bool blend_rounding = c.method == 2 && Has(KDEINT_CPU_SSE2) && (mask & KDEINT_CPU_SSE2);
      ExpectSame(ref_a, a, blend_rounding);
      ExpectSame(ref_b, b, blend_rounding);
    }
  }
}

}  // namespace
