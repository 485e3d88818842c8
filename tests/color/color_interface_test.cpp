// The entry points: result codes, what a failed call leaves alone, the
// converter and coefficient cache, the two-step path's temporary picture,
// the allocator, CPU probing and kernel choice.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdint.h>

#include <functional>
#include <vector>

#include "color/color_context.h"
#include "color_test_picture.h"
#include "platform/cpu/cpu_probe.h"
#include "platform/memory/aligned_block.h"

namespace {

using colortest::TestPicture;
constexpr uint8_t kSentinel = 0x5A;

TEST(ColorInterface, VersionAndNullContext) {
  EXPECT_EQ(KaColor_InterfaceVersion(), 0x01090000u);
  ColorConvertRecord r = colortest::EmptyRecord();
  EXPECT_EQ(KaColor_Convert(nullptr, &r), KACOLOR_ERR_NULL_CONTEXT);
  KaColor_Destroy(nullptr);
}

// Each mutation of a good record must fail with its code and write nothing;
// both a direct and a two-step pair.
TEST(ColorInterface, BadPicturesAreRefusedUntouched) {
  struct Bad {
    const char* what;
    std::function<void(ColorConvertRecord&)> mutate;
    int32_t expected;
  };
  const std::vector<Bad> bad = {
      {"null source luma", [](ColorConvertRecord& r) { r.srcPlane[0] = nullptr; }, KACOLOR_ERR_BAD_PICTURE},
      {"null destination plane", [](ColorConvertRecord& r) { r.dstPlane[0] = nullptr; }, KACOLOR_ERR_BAD_PICTURE},
      {"zero width", [](ColorConvertRecord& r) { r.width = 0; }, KACOLOR_ERR_BAD_PICTURE},
      {"negative height", [](ColorConvertRecord& r) { r.height = -2; }, KACOLOR_ERR_BAD_PICTURE},
      {"short source pitch", [](ColorConvertRecord& r) { r.srcStride[0] = r.srcStride[0] > 0 ? 1 : -1; }, KACOLOR_ERR_BAD_PICTURE},
      {"short destination pitch", [](ColorConvertRecord& r) { r.dstStride[0] = -1; }, KACOLOR_ERR_BAD_PICTURE},
      {"bad range", [](ColorConvertRecord& r) { r.matrixSelector = KaColor_MatrixSelector(2, 6); }, KACOLOR_ERR_BAD_MATRIX},
      {"matrix 0", [](ColorConvertRecord& r) { r.matrixSelector = KaColor_MatrixSelector(0, 0); }, KACOLOR_ERR_BAD_MATRIX},
      {"matrix 8 with every line masked",
       [](ColorConvertRecord& r) { r.matrixSelector = KaColor_MatrixSelector(1, 8), r.fieldMask = 3; }, KACOLOR_ERR_BAD_MATRIX},
  };
  const int pairs[][2] = {{7, 3}, {2, 1}, {3, 12}};  // direct, two-step, and a palette source
  colortest::Context ctx = colortest::MakeContext(0xFFFFFFFFu);
  for (const auto& pair : pairs)
    for (const Bad& b : bad) {
      SCOPED_TRACE(testing::Message() << b.what << ", " << pair[1] << " to " << pair[0]);
      TestPicture from(pair[1], 8, 4), to(pair[0], 8, 4);
      to.FillBytes(kSentinel);
      ColorConvertRecord r = colortest::EmptyRecord();
      from.AsSource(r), to.AsDest(r);
      b.mutate(r);
      EXPECT_EQ(KaColor_Convert(ctx.get(), &r), b.expected);
      EXPECT_EQ(*to.at(0, 0, 0), kSentinel);
      EXPECT_TRUE(to.GuardsIntact());
    }
}

TEST(ColorInterface, FieldMaskThreeConvertsNothing) {
  colortest::Context ctx = colortest::MakeContext(0);
  TestPicture from(1, 4, 2), to(3, 4, 2);
  to.FillBytes(kSentinel);
  ColorConvertRecord r = colortest::EmptyRecord();
  from.AsSource(r), to.AsDest(r);
  r.fieldMask = 3;
  EXPECT_EQ(KaColor_Convert(ctx.get(), &r), KACOLOR_OK);
  r.srcCode = 0;  // even a pair that selects nothing
  EXPECT_EQ(KaColor_Convert(ctx.get(), &r), KACOLOR_OK);
  EXPECT_EQ(*to.at(0, 0, 0), kSentinel);
}

// The BT.709 selector holds for every call that repeats it; a zero selector
// returns to BT.601; a refused selector leaves the coefficients in force.
TEST(ColorInterface, MatrixSelectorIsCachedByItsWord) {
  colortest::Context ctx = colortest::MakeContext(0);
  TestPicture from(3, 2, 2), to(7, 2, 2);
  from.FillBytes(128);
  *from.at(2, 0, 0) = 180;  // reddish: the matrices differ on Cr
  ColorConvertRecord r = colortest::EmptyRecord();
  from.AsSource(r), to.AsDest(r);
  auto red = [&]() {
    EXPECT_EQ(KaColor_Convert(ctx.get(), &r), KACOLOR_OK);
    return *to.at(0, 2, 0);
  };
  const int bt601 = red();
  r.matrixSelector = KaColor_MatrixSelector(0, 1);
  const int bt709 = red();
  EXPECT_NE(bt601, bt709);
  EXPECT_EQ(ctx->coef.crToR[0], ColorMatrixBlock(0, 1).crToR[0]);
  EXPECT_EQ(red(), bt709);
  r.matrixSelector = KaColor_MatrixSelector(0, 9);
  EXPECT_EQ(KaColor_Convert(ctx.get(), &r), KACOLOR_ERR_BAD_MATRIX);
  EXPECT_EQ(KaColor_Convert(ctx.get(), &r), KACOLOR_ERR_BAD_MATRIX);
  EXPECT_EQ(ctx->coef.crToR[0], ColorMatrixBlock(0, 1).crToR[0]);
  r.matrixSelector = 0;
  EXPECT_EQ(red(), bt601);
  r.matrixSelector = 0x00070100;  // no explicit flag: the default whatever the other bytes
  EXPECT_EQ(red(), bt601);
}

// YUY2 to UYVY has no direct converter: it goes through YV12, and the
// temporary picture only grows.
TEST(ColorInterface, TwoStepPathReusesItsTemporaryPicture) {
  colortest::Context ctx = colortest::MakeContext(0xFFFFFFFFu);
  kacheck::Rng rng(7);
  auto convert = [&](int w, int h, int mask) {
    TestPicture from(1, w, h), to(2, w, h), mid(3, w, h), expect(2, w, h);
    from.Fill(kacheck::Pattern::kRandom, rng);
    to.FillBytes(kSentinel), expect.FillBytes(kSentinel);
    ColorConvertRecord r = colortest::EmptyRecord(), a = colortest::EmptyRecord(), b = colortest::EmptyRecord();
    from.AsSource(r), to.AsDest(r), from.AsSource(a), mid.AsDest(a), mid.AsSource(b), expect.AsDest(b);
    r.fieldMask = b.fieldMask = mask;
    EXPECT_EQ(KaColor_Convert(ctx.get(), &r), KACOLOR_OK);
    EXPECT_EQ(KaColor_Convert(ctx.get(), &a), KACOLOR_OK);
    EXPECT_EQ(KaColor_Convert(ctx.get(), &b), KACOLOR_OK);
    EXPECT_EQ(to.FirstDifference(expect), "");
    EXPECT_TRUE(to.GuardsIntact());
  };
  EXPECT_EQ(KaColor_SelectConverter(2, 1), nullptr);
  convert(40, 6, 0);
  const uint8_t* temp = ctx->temp;
  EXPECT_EQ(ctx->tempCapacity, 64 * 6 * 3 / 2);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(temp) % 256, 0u);
  convert(8, 4, KACOLOR_KEEP_EVEN_LINES);  // smaller: same buffer, odd lines only
  EXPECT_EQ(ctx->temp, temp);
  convert(100, 10, 0);
  EXPECT_EQ(ctx->tempCapacity, 128 * 10 * 3 / 2);
}

// The temporary picture's size is reckoned in 64 bits: a picture whose
// YV12 copy would pass 2 GiB fails cleanly instead of wrapping.
TEST(ColorInterface, OversizedTwoStepPictureRunsOutOfMemory) {
  colortest::Context ctx = colortest::MakeContext(0);
  std::vector<uint8_t> src(16), dst(16, kSentinel);
  ColorConvertRecord r = colortest::EmptyRecord();
  r.srcCode = 1, r.dstCode = 2;
  r.width = 40000, r.height = 60000;
  r.srcPlane[0] = src.data(), r.dstPlane[0] = dst.data();
  r.srcStride[0] = r.dstStride[0] = 2 * r.width;
  EXPECT_EQ(KaColor_Convert(ctx.get(), &r), KACOLOR_ERR_OUT_OF_MEMORY);
  EXPECT_EQ(ctx->converter, nullptr);
  EXPECT_EQ(dst, std::vector<uint8_t>(16, kSentinel));
}

TEST(ColorInterface, AlignedAllocator) {
  struct Case {
    size_t asked, alignment;
    uint32_t log2;
  } cases[] = {{10, 0, 0}, {10, 1, 0}, {10, 3, 2}, {100, 64, 6}, {7, 1000, 10}, {7, 1025, 11}, {7, 5000, 11}};
  for (const Case& c : cases) {
    uint8_t* p = static_cast<uint8_t*>(KaColor_AlignedMalloc(c.asked, c.alignment));
    ASSERT_NE(p, nullptr);
    const kaplat::AlignedBlockHeader h = kaplat::ReadAlignedBlockHeader(p);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (uintptr_t(1) << c.log2), 0u);
    EXPECT_GE(reinterpret_cast<uintptr_t>(p), h.heap + kaplat::kAlignedBlockHeader);
    EXPECT_LE(reinterpret_cast<uintptr_t>(p) + c.asked, h.heap + h.total);
    EXPECT_EQ(h.total, c.asked + kaplat::kAlignedBlockHeader - 1 + (1u << c.log2));
    EXPECT_EQ(h.requested, c.asked);
    EXPECT_EQ(h.log2, c.log2);
    memset(p, 0xEE, c.asked);
    KaColor_AlignedFree(p);
  }
  EXPECT_EQ(KaColor_AlignedMalloc(0, 16), nullptr);
  EXPECT_EQ(KaColor_AlignedMalloc(SIZE_MAX - 100, 2048), nullptr);  // would wrap in 32 bits
  KaColor_AlignedFree(nullptr);
}

TEST(ColorInterface, CpuProbeClearsFaultingExtensions) {
  const uint32_t word = KaColor_DetectCpu();
  // Nothing faults under test; the reserved bit 30 says AVX2.
  const kaplat::CpuidBits bits = kaplat::ReadCpuid();
  EXPECT_EQ(word, (bits.edx1 & ~kKaColorCpuAvx2) | (kaplat::Avx2Claimed(bits) ? kKaColorCpuAvx2 : 0u));
  for (auto insn : {kaplat::ProbeInsn::kSse, kaplat::ProbeInsn::kSse2, kaplat::ProbeInsn::kAvx2}) {
    const uint32_t bit = insn == kaplat::ProbeInsn::kSse    ? kaplat::kEdxSse
                         : insn == kaplat::ProbeInsn::kSse2 ? kaplat::kEdxSse2
                                                            : kKaColorCpuAvx2;
    kaplat::ForceProbeFaultForTest(insn, true);
    const uint32_t faulted = KaColor_DetectCpu();
    kaplat::ForceProbeFaultForTest(insn, false);
    EXPECT_EQ(faulted, word & ~bit);
  }
}

// The MMX bit of CPU word AND mask changes the kernel table, the SSE2 bit
// on top of it four more entries and the AVX2 bit on top of both two more;
// a bit without the ones below it changes nothing.
TEST(ColorInterface, KernelChoiceFollowsTheMaskedSimdBits) {
  KaColorDspTable portable, mmx, noMmx;
  KaColor_InitKernels(&portable, 0);
  KaColor_InitKernels(&mmx, kKaColorCpuMmx);
  KaColor_InitKernels(&noMmx, ~kKaColorCpuMmx);
  EXPECT_EQ(memcmp(&portable, &noMmx, sizeof portable), 0);
  EXPECT_EQ(portable.endSimd, KaColor_EndSimdNone);
  EXPECT_EQ(mmx.endSimd, KaColor_Emms);
  EXPECT_EQ(mmx.rgb32Rows, &KaColor_Rgb32Rows_MMX);
  EXPECT_EQ(mmx.yuy2Rows, &KaColor_Yuy2Rows);  // packed YUV groups stay portable
  const void* const* a = reinterpret_cast<const void* const*>(&portable);
  const void* const* b = reinterpret_cast<const void* const*>(&mmx);
  int replaced = 0;
  for (int i = 0; i < 32; ++i) replaced += a[i] != b[i];
  EXPECT_EQ(replaced, 15);  // the hook, ten row kernels and four row groups

  KaColorDspTable sse2, sse2NoMmx;
  KaColor_InitKernels(&sse2, kKaColorCpuMmx | kKaColorCpuSse2);
  KaColor_InitKernels(&sse2NoMmx, kKaColorCpuSse2);
  EXPECT_EQ(memcmp(&portable, &sse2NoMmx, sizeof portable), 0);
  EXPECT_EQ(sse2.yuv420ToRgb32, KaColor_Yuv420ToRgb32Row_SSE2);
  EXPECT_EQ(sse2.yuv420ToArgb32, KaColor_Yuv420ToArgb32Row_SSE2);
  EXPECT_EQ(sse2.yuy2Rows, &KaColor_Yuy2Rows_SSE2);
  EXPECT_EQ(sse2.uyvyRows, &KaColor_UyvyRows_SSE2);
  const void* const* c = reinterpret_cast<const void* const*>(&sse2);
  int differ = 0;
  for (int i = 0; i < 32; ++i) differ += b[i] != c[i];
  EXPECT_EQ(differ, 4);

  // AVX2 on top of MMX and SSE2 replaces the two rows to 32-bit RGB; alone
  // or without SSE2 it changes nothing.
  KaColorDspTable avx2, avx2NoSse2;
  KaColor_InitKernels(&avx2, kKaColorCpuMmx | kKaColorCpuSse2 | kKaColorCpuAvx2);
  KaColor_InitKernels(&avx2NoSse2, kKaColorCpuMmx | kKaColorCpuAvx2);
  EXPECT_EQ(memcmp(&mmx, &avx2NoSse2, sizeof mmx), 0);
  EXPECT_EQ(avx2.yuv420ToRgb32, KaColor_Yuv420ToRgb32Row_AVX2);
  EXPECT_EQ(avx2.yuv420ToArgb32, KaColor_Yuv420ToArgb32Row_AVX2);
  const void* const* e = reinterpret_cast<const void* const*>(&avx2);
  differ = 0;
  for (int i = 0; i < 32; ++i) differ += c[i] != e[i];
  EXPECT_EQ(differ, 2);

  const uint32_t none = 0;
  KaColorContext* masked = KaColor_Create(&none);
  KaColorContext* all = KaColor_Create(nullptr);
  ASSERT_TRUE(masked && all);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(masked) % 64, 0u);
  EXPECT_EQ(masked->dsp.yuv420ToRgb32, KaColor_Yuv420ToRgb32Row);
  EXPECT_EQ(all->cpu, KaColor_DetectCpu());
  const bool hasMmx = (all->cpu & kKaColorCpuMmx) != 0, hasSse2 = hasMmx && (all->cpu & kKaColorCpuSse2);
  const bool hasAvx2 = hasSse2 && (all->cpu & kKaColorCpuAvx2);
  EXPECT_EQ(all->dsp.yuv420ToRgb32, hasAvx2   ? KaColor_Yuv420ToRgb32Row_AVX2
                                    : hasSse2 ? KaColor_Yuv420ToRgb32Row_SSE2
                                    : hasMmx  ? KaColor_Yuv420ToRgb32Row_MMX
                                              : KaColor_Yuv420ToRgb32Row);
  KaColor_Destroy(masked);
  KaColor_Destroy(all);
}

}  // namespace
