// Known colours and packed words through whole conversions, with portable
// and MMX kernels alike (16-pixel lines reach the MMX groups and tails).
#include <gtest/gtest.h>

#include <vector>

#include "color_test_picture.h"

namespace {

using colortest::TestPicture;
using Bytes = std::vector<uint8_t>;

// Source planes are filled by repeating a unit along every line; the second
// line of plane 1 may differ. The destination plane's visible bytes of every
// line must repeat the expected unit.
struct ValueCase {
  const char* name;
  int src;
  std::vector<Bytes> srcUnits;
  int dst;
  int dstPlane;
  Bytes expect;
  Bytes secondLine = {};
};

// Palette entry i of every palette source: B, G, R = 16i + 1, 16i + 2, 16i + 3.
void FillTestPalette(TestPicture& p) {
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k) p.palette()[4 * i + k] = static_cast<uint8_t>(16 * i + 1 + k);
}

const ValueCase kCases[] = {
    // Default matrix, YUV to RGB: B, G, R and the fourth byte.
    {"black", 3, {{16}, {128}, {128}}, 7, 0, {0, 0, 0, 0}},
    {"white", 3, {{235}, {128}, {128}}, 7, 0, {255, 255, 255, 0}},
    {"grey", 3, {{128}, {128}, {128}}, 7, 0, {131, 131, 131, 0}},
    {"red", 3, {{81}, {90}, {240}}, 7, 0, {0, 0, 254, 0}},
    {"green", 3, {{145}, {54}, {34}}, 7, 0, {1, 255, 0, 0}},
    {"blue", 3, {{41}, {240}, {110}}, 7, 0, {255, 0, 1, 0}},
    {"argb alpha", 3, {{128}, {128}, {128}}, 8, 0, {131, 131, 131, 255}},
    {"rgb24", 3, {{41}, {240}, {110}}, 9, 0, {255, 0, 1}},
    {"555 white", 3, {{235}, {128}, {128}}, 16, 0, {0xFF, 0x7F}},
    {"565 white", 3, {{235}, {128}, {128}}, 10, 0, {0xFF, 0xFF}},
    // RGB to YUV.
    {"white to luma", 7, {{255, 255, 255, 0}}, 3, 0, {235}},
    {"white to chroma", 7, {{255, 255, 255, 0}}, 3, 1, {128}},
    {"black to luma", 7, {{0, 0, 0, 77}}, 3, 0, {16}},
    {"black to chroma", 7, {{0, 0, 0, 77}}, 3, 2, {128}},
    {"555 white is 248s", 16, {{0xFF, 0x7F}}, 15, 0, {229}},
    {"rgb32 248s", 7, {{248, 248, 248, 0}}, 15, 0, {229}},
    {"white pair to yuy2", 7, {{255, 255, 255, 0}}, 1, 0, {235, 128, 235, 128}},
    // Sample moves.
    {"yuy2 chroma average", 1, {{50, 100, 60, 200}}, 3, 1, {102}, {50, 103, 60, 201}},
    {"yuy2 cr average", 1, {{50, 100, 60, 200}}, 3, 2, {201}, {50, 103, 60, 201}},
    {"nv12 split cb", 4, {{7}, {10, 20, 30, 40}}, 3, 1, {10, 30}},
    {"nv12 split cr", 4, {{7}, {10, 20, 30, 40}}, 3, 2, {20, 40}},
    {"nv12 join", 3, {{7}, {10, 30}, {20, 40}}, 4, 1, {10, 20, 30, 40}},
    {"grey luma kept", 15, {{77}}, 3, 0, {77}},
    {"grey chroma neutral", 15, {{77}}, 3, 2, {128}},
    {"argb to rgb32 sets alpha", 8, {{1, 2, 3, 4}}, 7, 0, {1, 2, 3, 255}},
    {"rgb24 to rgb32 clears it", 9, {{1, 2, 3}}, 7, 0, {1, 2, 3, 0}},
    // Palette indices, most significant first: 0x1F is entries 1 and 15.
    {"rgb4 nibbles", 12, {{0x1F}}, 7, 0, {17, 18, 19, 0, 241, 242, 243, 0}},
    {"rgb1 bits", 11, {{0x80}}, 9, 0, {17, 18, 19, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}},
    {"rgb8 to argb", 13, {{2}}, 8, 0, {33, 34, 35, 255}},
    {"yv12 to rgb8 blank", 3, {{200}, {50}, {60}}, 13, 0, {0}},
};

class ColorValues : public testing::TestWithParam<uint32_t> {};

TEST_P(ColorValues, TriplesAndPackedWords) {
  colortest::Context ctx = colortest::MakeContext(GetParam());
  for (const ValueCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const int w = 16, h = 2;
    TestPicture src(c.src, w, h), dst(c.dst, w, h);
    FillTestPalette(src);
    for (int p = 0; p < src.planeCount(); ++p)
      for (int y = 0; y < src.plane(p).rows(); ++y) {
        const Bytes& unit = (p == 0 && y == 1 && !c.secondLine.empty()) ? c.secondLine : c.srcUnits[p];
        for (int x = 0; x < src.plane(p).width(); ++x) *src.at(p, x, y) = unit[x % unit.size()];
      }
    dst.FillBytes(0x5A);
    ColorConvertRecord rec = colortest::EmptyRecord();
    src.AsSource(rec);
    dst.AsDest(rec);
    ASSERT_EQ(KaColor_Convert(ctx.get(), &rec), KACOLOR_OK);
    for (int y = 0; y < dst.plane(c.dstPlane).rows(); ++y)
      for (int x = 0; x < dst.plane(c.dstPlane).width(); ++x)
        ASSERT_EQ(*dst.at(c.dstPlane, x, y), c.expect[x % c.expect.size()]) << "x=" << x << " y=" << y;
    EXPECT_TRUE(dst.GuardsIntact());
  }
}

INSTANTIATE_TEST_SUITE_P(Masks, ColorValues, testing::Values(0u, 0xFFFFFFFFu),
                         [](const testing::TestParamInfo<uint32_t>& i) { return i.param ? "Mmx" : "Portable"; });

// A uniform block's chroma equals the palette formula's for the same colour,
// and a one-colour RGB32 block (the border colour) fills every sample.
TEST(ColorValues, UniformBlockMatchesPaletteTable) {
  colortest::Context ctx = colortest::MakeContext(0xFFFFFFFFu);
  const uint8_t colours[][3] = {{10, 200, 30}, {255, 0, 128}, {0, 0, 255}, {90, 90, 90}};
  for (const auto& bgr : colours) {
    TestPicture rgb(7, 16, 2), pal(13, 16, 2), a(3, 16, 2), b(3, 16, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 16; ++x) {
        memcpy(rgb.at(0, 4 * x, y), bgr, 3);
        *pal.at(0, x, y) = 9;
      }
    memcpy(pal.palette().data() + 36, bgr, 3);
    ColorConvertRecord r1 = colortest::EmptyRecord(), r2 = colortest::EmptyRecord();
    rgb.AsSource(r1), a.AsDest(r1);
    pal.AsSource(r2), b.AsDest(r2);
    ASSERT_EQ(KaColor_Convert(ctx.get(), &r1), KACOLOR_OK);
    ASSERT_EQ(KaColor_Convert(ctx.get(), &r2), KACOLOR_OK);
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < a.plane(p).rows(); ++y)
        for (int x = 0; x < a.plane(p).width(); ++x) {
          ASSERT_EQ(*a.at(p, x, y), *a.at(p, 0, 0));
          ASSERT_EQ(*a.at(p, x, y), *b.at(p, x, y)) << "plane " << p;
        }
  }
}

TEST(ColorValues, PaletteCountsAreCapped) {
  colortest::Context ctx = colortest::MakeContext(0);
  // An RGB1 palette of 5 entries expands with its first 2; index 1 of a
  // later picture whose palette has 1 entry reads what the first call left.
  TestPicture src(11, 8, 2), dst(7, 8, 2);
  FillTestPalette(src);
  src.paletteCount = 5;
  for (int y = 0; y < 2; ++y) *src.at(0, 0, y) = 0x40;  // pixels 0, 1: entries 0, 1
  ColorConvertRecord r = colortest::EmptyRecord();
  src.AsSource(r), dst.AsDest(r);
  ASSERT_EQ(KaColor_Convert(ctx.get(), &r), KACOLOR_OK);
  EXPECT_EQ(Bytes(dst.at(0, 0, 0), dst.at(0, 8, 0)), (Bytes{1, 2, 3, 0, 17, 18, 19, 0}));
  src.palette()[4] = 99;  // entry 1 changes, but only entry 0 counts now
  r.srcPaletteCount = 1;
  ASSERT_EQ(KaColor_Convert(ctx.get(), &r), KACOLOR_OK);
  EXPECT_EQ(Bytes(dst.at(0, 4, 0), dst.at(0, 8, 0)), (Bytes{17, 18, 19, 0}));

  // A palette copy copies min(destination count, source count) entries.
  TestPicture from(12, 4, 2), to(12, 4, 2);
  FillTestPalette(from);
  from.paletteCount = 4;
  to.paletteCount = 16;
  ColorConvertRecord c = colortest::EmptyRecord();
  from.AsSource(c), to.AsDest(c);
  ASSERT_EQ(KaColor_Convert(ctx.get(), &c), KACOLOR_OK);
  EXPECT_TRUE(std::equal(to.palette().begin(), to.palette().begin() + 16, from.palette().begin()));
  EXPECT_EQ(to.palette()[16], 0);
}

TEST(ColorValues, BlankPalettePictureSetsOnlyTheFirstEntry) {
  colortest::Context ctx = colortest::MakeContext(0);
  for (bool withPalette : {true, false}) {
    TestPicture src(3, 6, 2), dst(13, 6, 2);
    dst.FillBytes(7);
    std::fill(dst.palette().begin(), dst.palette().end(), 0x33);
    ColorConvertRecord r = colortest::EmptyRecord();
    src.AsSource(r), dst.AsDest(r);
    if (!withPalette) r.dstPalette = nullptr;
    ASSERT_EQ(KaColor_Convert(ctx.get(), &r), KACOLOR_OK);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(*dst.at(0, x, y), 0);
    EXPECT_EQ(dst.palette()[0], withPalette ? 0 : 0x33);
    EXPECT_EQ(dst.palette()[3], withPalette ? 0 : 0x33);
    EXPECT_EQ(dst.palette()[4], 0x33);
  }
}

}  // namespace
