// SIMD against portable: every MMX, SSE2 and AVX2 row kernel byte for byte
// on the guarded harness, every direct converter on whole pictures, and the
// x87 state after MMX code.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "color/color_context.h"
#include "color_test_picture.h"
#include "kernel_check.h"
#include "platform/cpu/cpu_probe.h"

namespace {

using kacheck::GuardedPlane;
using kacheck::KernelCase;

// The CPU masks of the kernel classes, each with the ones below it.
constexpr uint32_t kMaskMmx = kKaColorCpuMmx;
constexpr uint32_t kMaskSse2 = kMaskMmx | kKaColorCpuSse2;
constexpr uint32_t kMaskAvx2 = kMaskSse2 | kKaColorCpuAvx2;

// The portable table and one table per CPU mask the host can run: MMX, MMX
// with SSE2, and those with AVX2.
struct Tables {
  KaColorDspTable portable, mmx, sse2, avx2;
  std::vector<std::pair<const char*, const KaColorDspTable*>> simd;
  Tables() {
    KaColor_InitKernels(&portable, 0);
    KaColor_InitKernels(&mmx, kMaskMmx);
    KaColor_InitKernels(&sse2, kMaskSse2);
    KaColor_InitKernels(&avx2, kMaskAvx2);
    const uint32_t cpu = KaColor_DetectCpu();
    if ((cpu & kMaskMmx) == kMaskMmx) simd.push_back({"mmx", &mmx});
    if ((cpu & kMaskSse2) == kMaskSse2) simd.push_back({"sse2", &sse2});
    if ((cpu & kMaskAvx2) == kMaskAvx2) simd.push_back({"avx2", &avx2});
  }
};

// How a kernel's lines are sized, for a row `w` pixels wide: bytes per
// source and destination line of each of the three planes (0: unused), and
// the lines a call touches.
struct KernelShape {
  const char* name;
  int srcNum[3], srcDen[3];
  int dstNum[3], dstDen[3];
  int lines;  // 1, or 2 for the two-line row groups (one chroma line)
  uint32_t alpha;
};

int Bytes(int w, int num, int den) { return num ? (w * num + den - 1) / den : 0; }

// Runs `pick(table)` of both tables on identical inputs for every standard
// case and every selectable coefficient block.
void CheckKernel(const KernelShape& s, KaColorRowKernel portable, KaColorRowKernel mmx) {
  for (const KernelCase& c : kacheck::StandardCases(2)) {
    SCOPED_TRACE(testing::Message() << s.name << " " << kacheck::Describe(c));
    kacheck::Rng rng(c.seed);
    std::vector<std::unique_ptr<GuardedPlane>> src, outA, outB;
    for (int p = 0; p < 3; ++p) {
      const int sb = Bytes(c.width, s.srcNum[p], s.srcDen[p]), db = Bytes(c.width, s.dstNum[p], s.dstDen[p]);
      const int lines = p == 0 ? s.lines : 1;
      src.push_back(std::make_unique<GuardedPlane>(sb ? sb : 1, lines, c.misalign, c.negative));
      src.back()->Fill(c.pattern, rng);
      outA.push_back(std::make_unique<GuardedPlane>(db ? db : 1, lines, (c.misalign + 3 * p) % 17, c.negative));
      outB.push_back(std::make_unique<GuardedPlane>(db ? db : 1, lines, (c.misalign + 3 * p) % 17, c.negative));
    }
    for (int range = 0; range < 2; ++range)
      for (int matrix = 1; matrix <= 7; ++matrix) {
        auto run = [&](KaColorRowKernel k, std::vector<std::unique_ptr<GuardedPlane>>& out) {
          KaColorRowContext rc = {};
          rc.coef = &ColorMatrixBlock(range, matrix);
          rc.width = c.width;
          rc.alpha = s.alpha;
          for (int p = 0; p < 3; ++p) {
            rc.src[p] = src[p]->origin();
            rc.dst[p] = out[p]->origin();
            rc.srcStride[p] = static_cast<int32_t>(src[p]->stride());
            rc.dstStride[p] = static_cast<int32_t>(out[p]->stride());
          }
          k(&rc);
        };
        run(portable, outA);
        run(mmx, outB);
        KaColor_Emms();
        for (int p = 0; p < 3; ++p) {
          ASSERT_EQ(outA[p]->FirstDifference(*outB[p]), "") << "plane " << p << " range " << range << " matrix " << matrix;
          ASSERT_TRUE(outB[p]->GuardsIntact()) << "plane " << p;
          ASSERT_TRUE(outA[p]->GuardsIntact()) << "plane " << p;
        }
      }
  }
}

TEST(ColorSimd, RowKernelsMatchPortable) {
  const Tables t;
  const KernelShape fromYuv420[] = {
      {"yuy2", {1, 1, 1}, {1, 2, 2}, {2, 0, 0}, {1, 1, 1}, 1, 0},
      {"uyvy", {1, 1, 1}, {1, 2, 2}, {2, 0, 0}, {1, 1, 1}, 1, 0},
      {"rgb32", {1, 1, 1}, {1, 2, 2}, {4, 0, 0}, {1, 1, 1}, 1, 0},
      {"argb32", {1, 1, 1}, {1, 2, 2}, {4, 0, 0}, {1, 1, 1}, 1, 0xFFFFFFFFu},
      {"rgb24", {1, 1, 1}, {1, 2, 2}, {3, 0, 0}, {1, 1, 1}, 1, 0},
      {"rgb555", {1, 1, 1}, {1, 2, 2}, {2, 0, 0}, {1, 1, 1}, 1, 0},
      {"rgb565", {1, 1, 1}, {1, 2, 2}, {2, 0, 0}, {1, 1, 1}, 1, 0},
  };
  const KaColorRowKernel KaColorDspTable::*slots[] = {
      &KaColorDspTable::yuv420ToYuy2,  &KaColorDspTable::yuv420ToUyvy,   &KaColorDspTable::yuv420ToRgb32,
      &KaColorDspTable::yuv420ToArgb32, &KaColorDspTable::yuv420ToRgb24, &KaColorDspTable::yuv420ToRgb555,
      &KaColorDspTable::yuv420ToRgb565};
  for (const auto& simd : t.simd) {
    SCOPED_TRACE(simd.first);
    for (int i = 0; i < 7; ++i) CheckKernel(fromYuv420[i], t.portable.*slots[i], (*simd.second).*slots[i]);
  }
  CheckKernel({"interleave", {0, 1, 1}, {1, 2, 2}, {0, 1, 0}, {1, 1, 1}, 1, 0}, t.portable.interleaveChroma,
              t.mmx.interleaveChroma);
  CheckKernel({"deinterleave", {0, 1, 0}, {1, 1, 1}, {0, 1, 1}, {1, 2, 2}, 1, 0}, t.portable.deinterleaveChroma,
              t.mmx.deinterleaveChroma);
  CheckKernel({"rgb32 to yuy2", {4, 0, 0}, {1, 1, 1}, {2, 0, 0}, {1, 1, 1}, 1, 0}, t.portable.rgb32ToYuy2, t.mmx.rgb32ToYuy2);
}

TEST(ColorSimd, RowGroupsMatchPortable) {
  const Tables t;
  struct Group {
    const char* name;
    int bytesPerPixel;
    const KaColorRowTable* KaColorDspTable::*slot;
  } groups[] = {{"rgb32", 4, &KaColorDspTable::rgb32Rows},
                {"rgb24", 3, &KaColorDspTable::rgb24Rows},
                {"rgb555", 2, &KaColorDspTable::rgb555Rows},
                {"rgb565", 2, &KaColorDspTable::rgb565Rows},
                {"yuy2", 2, &KaColorDspTable::yuy2Rows},
                {"uyvy", 2, &KaColorDspTable::uyvyRows}};
  for (const auto& simd : t.simd)
    for (const Group& g : groups)
      for (int k = 0; k < 8; ++k) {
        const std::string name = std::string(simd.first) + " " + g.name + " slot " + std::to_string(k);
        CheckKernel({name.c_str(), {g.bytesPerPixel, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 2, 2}, 2, 0},
                    (t.portable.*g.slot)->kernel[k], ((*simd.second).*g.slot)->kernel[k]);
      }
}

// The AVX2 rows run wherever the processor and the OS allow them, and
// nowhere else.
TEST(ColorSimd, DetectsAvx2WhereItRuns) {
  const kaplat::CpuidBits bits = kaplat::ReadCpuid();
  const bool usable = kaplat::Avx2Claimed(bits) && kaplat::TestInstructionRuns(kaplat::ProbeInsn::kAvx2);
  EXPECT_EQ((KaColor_DetectCpu() & kKaColorCpuAvx2) != 0, usable);
  kaplat::ForceProbeFaultForTest(kaplat::ProbeInsn::kAvx2, true);
  const uint32_t cleared = KaColor_DetectCpu();
  kaplat::ForceProbeFaultForTest(kaplat::ProbeInsn::kAvx2, false);
  EXPECT_EQ(cleared & kKaColorCpuAvx2, 0u);
}

// Widths 13, 29 and 61: groups of eight (MMX), sixteen (SSE2) or
// thirty-two (AVX2, then a group of sixteen) as far as they go, then the
// portable tail converts the remaining pairs; the last, odd pixel is left
// alone on every path.
TEST(ColorSimd, OddWidthTailLeavesTheLastPixel) {
  const Tables t;
  std::vector<const KaColorDspTable*> tables = {&t.portable};
  for (const auto& simd : t.simd) tables.push_back(simd.second);
  for (const KaColorDspTable* table : tables)
    for (int width : {13, 29, 61}) {
      std::vector<uint8_t> y(64, 200), cb(32, 128), cr(32, 128), out(256, 0xEE);
      KaColorRowContext rc = {};
      rc.coef = &ColorMatrixBlock(0, 6);
      rc.src[0] = y.data(), rc.src[1] = cb.data(), rc.src[2] = cr.data(), rc.dst[0] = out.data();
      rc.width = width;
      table->yuv420ToRgb32(&rc);
      KaColor_Emms();
      for (int px = 0; px < 64; ++px) EXPECT_EQ(out[4 * px] != 0xEE, px < width - 1) << "pixel " << px;
    }
}

// The rows from planar 4:2:0 to 32-bit RGB read no byte past a line's
// width / 2 pairs: each source line ends at a no-access page.
TEST(ColorSimd, RgbRowsReadOnlyTheirPairs) {
  const Tables t;
  const KaColorRowKernel KaColorDspTable::*slots[] = {&KaColorDspTable::yuv420ToRgb32,
                                                      &KaColorDspTable::yuv420ToArgb32};
  kacheck::Rng rng(7);
  for (int width : kacheck::OddWidths()) {
    const int pairs = width / 2;
    kacheck::FencedWindow y(2 * pairs > 0 ? 2 * pairs : 1, 1, 1024), cb(pairs > 0 ? pairs : 1, 1, 1024),
        cr(pairs > 0 ? pairs : 1, 1, 1024);
    y.Fill(kacheck::Pattern::kRandom, rng), cb.Fill(kacheck::Pattern::kRandom, rng), cr.Fill(kacheck::Pattern::kRandom, rng);
    std::vector<uint8_t> a(4 * width + 4), b(4 * width + 4);
    for (const auto& simd : t.simd)
      for (auto slot : slots) {
        kacheck::ReadFenceLabel() = std::string(simd.first) + " width " + std::to_string(width);
        KaColorRowContext rc = {};
        rc.coef = &ColorMatrixBlock(1, 1);
        rc.alpha = 0xFFFFFFFFu;
        rc.width = width;
        // The odd last pixel has no pair: its luma byte is not part of the window.
        rc.src[0] = y.origin() + (2 * pairs > 0 ? 0 : 1), rc.src[1] = cb.origin() + (pairs > 0 ? 0 : 1);
        rc.src[2] = cr.origin() + (pairs > 0 ? 0 : 1);
        rc.dst[0] = a.data();
        (t.portable.*slot)(&rc);
        rc.dst[0] = b.data();
        ((*simd.second).*slot)(&rc);
        KaColor_Emms();
        ASSERT_EQ(a, b) << kacheck::ReadFenceLabel();
      }
  }
}

// Whole pictures: each direct pair with portable kernels and with the
// kernels of each CPU mask (MMX alone, up to SSE2, everything).
TEST(ColorSimd, EveryDirectConverterMatchesPortable) {
  for (uint32_t mask : {kMaskMmx, kMaskSse2, 0xFFFFFFFFu}) {
  SCOPED_TRACE(testing::Message() << "mask " << std::hex << mask);
  colortest::Context portable = colortest::MakeContext(0), mmx = colortest::MakeContext(mask);
  std::vector<int> widths;
  for (int w = 1; w <= 40; ++w) widths.push_back(w);
  widths.push_back(720);
  widths.push_back(1920);
  const int heights[] = {3, 6, 5, 2, 7, 10};
  int run = 0;
  for (int dst = 1; dst <= 16; ++dst)
    for (int src = 1; src <= 16; ++src) {
      if (!KaColor_SelectConverter(dst, src)) continue;
      for (int w : widths) {
        ++run;
        const int h = heights[run % 6];
        const int misalign = (run * 5) % 17;
        const bool negative = run % 3 == 2;
        SCOPED_TRACE(testing::Message() << src << " to " << dst << " " << w << "x" << h << " misalign " << misalign
                                        << (negative ? " negative" : ""));
        kacheck::Rng rng(run);
        colortest::TestPicture from(src, w, h, misalign, negative), a(dst, w, h, 16 - misalign, negative),
            b(dst, w, h, 16 - misalign, negative);
        from.Fill(run % 4 == 3 ? kacheck::Pattern::kExtremes : kacheck::Pattern::kRandom, rng);
        ColorConvertRecord r = colortest::EmptyRecord();
        from.AsSource(r);
        r.interlaced = run % 5 == 1;
        r.fieldMask = run % 7 == 3 ? 1 : run % 7 == 5 ? 2 : 0;
        r.srcBottomUp = run % 4 == 1;
        ColorConvertRecord ra = r, rb = r;
        a.AsDest(ra), b.AsDest(rb);
        ASSERT_EQ(KaColor_Convert(portable.get(), &ra), KACOLOR_OK);
        ASSERT_EQ(KaColor_Convert(mmx.get(), &rb), KACOLOR_OK);
        ASSERT_EQ(a.FirstDifference(b), "");
        ASSERT_TRUE(b.GuardsIntact());
      }
    }
  }
}

// The x87 tag word: 0xFFFF when every register is empty, as EMMS leaves it.
uint16_t X87TagWord() {
  uint16_t env[14];
  asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(env));
  return env[4];
}

TEST(ColorSimd, FloatingPointWorksAfterAnMmxConversion) {
#ifndef _WIN32
  GTEST_SKIP() << "x86-64 compilers carry MMX intrinsics in SSE registers: no x87 state to see";
#endif
  colortest::Context mmx = colortest::MakeContext(kKaColorCpuMmx);  // the SSE2 rows leave MMX alone
  if (!(mmx->cpu & kKaColorCpuMmx)) GTEST_SKIP() << "no MMX";
  // An MMX kernel alone leaves the registers tagged valid ...
  std::vector<uint8_t> y(16, 100), c(8, 128), out(64);
  KaColorRowContext rc = {};
  rc.coef = &mmx->coef, rc.src[0] = y.data(), rc.src[1] = c.data(), rc.src[2] = c.data(), rc.dst[0] = out.data();
  rc.width = 16;
  mmx->dsp.yuv420ToRgb32(&rc);
  EXPECT_NE(X87TagWord(), 0xFFFF);
  mmx->dsp.endSimd();
  EXPECT_EQ(X87TagWord(), 0xFFFF);

  // ... and a conversion runs the hook before returning.
  colortest::TestPicture from(3, 64, 4), to(7, 64, 4);
  ColorConvertRecord r = colortest::EmptyRecord();
  from.AsSource(r), to.AsDest(r);
  ASSERT_EQ(KaColor_Convert(mmx.get(), &r), KACOLOR_OK);
  EXPECT_EQ(X87TagWord(), 0xFFFF);
  volatile double a = 1.25, b = 3.0;
  const double product = a * b + 0.5;
  EXPECT_EQ(product, 4.25);
}

}  // namespace
