// Every pair of codes 1..16 converts, directly or through YV12, and writes
// only inside the destination's planes.
#include <gtest/gtest.h>

#include <vector>

#include "color_test_picture.h"

namespace {

using colortest::TestPicture;
using Bytes = std::vector<uint8_t>;

// A neutral grey in each format (luma 188, chroma 128; RGB 200, 200, 200),
// which every path must keep neutral and uniform.
void FillNeutral(TestPicture& p) {
  // One unit per plane, indexed like the planes; the fill repeats it along each row, so its length
  // is the byte period of the format. NV12's interleaved chroma needs just one byte because Cb and
  // Cr are both 128.
  std::vector<Bytes> units;
  switch (p.code()) {
    case 1: units = {{188, 128, 188, 128}}; break;
    case 2: case 14: units = {{128, 188, 128, 188}}; break;
    case 3: case 5: case 6: units = {{188}, {128}, {128}}; break;
    case 4: units = {{188}, {128}}; break;
    case 15: units = {{188}}; break;
    case 7: case 8: units = {{200, 200, 200, 9}}; break;
    case 9: units = {{200, 200, 200}}; break;
    // Low byte first: the pair reads as 0xCE59, which splits into 25, 50, 25. These are 200 >> 3
    // and 200 >> 2.
    case 10: units = {{0x59, 0xCE}}; break;  // 25 << 11 | 50 << 5 | 25
    case 16: units = {{0x39, 0x67}}; break;  // 25 << 10 | 25 << 5 | 25
    default: units = {{0}}; break;           // palette index 0
  }
  for (int i = 0; i < p.planeCount(); ++i)
    for (int y = 0; y < p.plane(i).rows(); ++y)
      for (int x = 0; x < p.plane(i).width(); ++x) *p.at(i, x, y) = units[i][x % units[i].size()];
  // Entry 0 is the one entry the index-0 pixels use, so a palette source expands to the same grey
  // as the RGB ones.
  for (int k = 0; k < 3; ++k) p.palette()[k] = 200;
}

// "" when the destination holds a uniform neutral picture, else what not.
std::string CheckNeutral(TestPicture& p) {
  const int code = p.code();
  for (int i = 0; i < p.planeCount(); ++i) {
    // Bytes after which a neutral row must repeat. Every row is held against row 0, so a skipped
    // or shifted line fails too.
    const int unit = (code == 7 || code == 8) ? 4 : code == 9 ? 3 : (code == 10 || code == 16) ? 2 : (code == 1 || code == 2 || code == 14) ? 4 : 1;
    for (int y = 0; y < p.plane(i).rows(); ++y)
      for (int x = 0; x < p.plane(i).width(); ++x)
        if (*p.at(i, x, y) != *p.at(i, x % unit, 0)) return "not uniform at plane " + std::to_string(i);
  }
  const uint8_t* s = p.at(0, 0, 0);
  switch (code) {
    case 1: return s[1] == 128 && s[3] == 128 && s[0] == s[2] ? "" : "yuy2 not neutral";
    case 2: case 14: return s[0] == 128 && s[2] == 128 && s[1] == s[3] ? "" : "uyvy not neutral";
    case 3: case 5: case 6: return *p.at(1, 0, 0) == 128 && *p.at(2, 0, 0) == 128 ? "" : "chroma not 128";
    case 4: return *p.at(1, 0, 0) == 128 && *p.at(1, 1, 0) == 128 ? "" : "nv12 chroma not 128";
    // The fourth byte of 32-bit pixels is not required to be grey. The lower bound matters because
    // an untouched 0x5A fill is itself uniform and grey, at 90.
    case 7: case 8: case 9: return s[0] == s[1] && s[1] == s[2] && s[0] > 150 ? "" : "rgb not grey";
    // Compares the two five-bit fields only; the six-bit green in between is not checked. For the
    // source grey both are 25.
    case 10: return ((s[0] & 31) == (s[1] >> 3)) ? "" : "565 not grey";
    case 16: {
      const unsigned w = s[0] | (s[1] << 8);
      return (w & 31) == ((w >> 5) & 31) && (w & 31) == ((w >> 10) & 31) ? "" : "555 not grey";
    }
    // With the uniformity loop passed, a zero first byte means the whole picture is index 0.
    case 11: case 12: case 13: return s[0] == 0 ? "" : "palette picture not blank";
    default: return "";
  }
}

TEST(ColorPairs, EveryPairConvertsInsideItsPlanes) {
  colortest::Context ctx = colortest::MakeContext(0xFFFFFFFFu);
  int direct = 0;
  for (int interlaced = 0; interlaced < 2; ++interlaced)
    for (int dst = 1; dst <= 16; ++dst)
      for (int src = 1; src <= 16; ++src) {
        SCOPED_TRACE(testing::Message() << "dst " << dst << " src " << src << " interlaced " << interlaced);
        // Height 6 is 2 mod 4, the interlaced case where one field has a leftover chroma line. The
        // destination is also misaligned by 3 bytes.
        TestPicture from(src, 8, 6), to(dst, 8, 6, 3);
        FillNeutral(from);
        to.FillBytes(0x5A);
        ColorConvertRecord r = colortest::EmptyRecord();
        from.AsSource(r), to.AsDest(r);
        r.interlaced = interlaced;
        // Counted but not required: a pair without a direct converter must still convert below.
        // Selection takes no interlaced argument, so both passes add the same number.
        direct += KaColor_SelectConverter(dst, src) != nullptr;
        ASSERT_EQ(KaColor_Convert(ctx.get(), &r), KACOLOR_OK);
        EXPECT_TRUE(to.GuardsIntact());
        EXPECT_EQ(CheckNeutral(to), "");
      }
  // Adding or removing a direct converter changes this count.
  EXPECT_EQ(direct, 2 * 107);  // the direct converters of the pair table
}

TEST(ColorPairs, CodesOutsideOneToSixteenSelectNothing) {
  colortest::Context ctx = colortest::MakeContext(0);
  // Destination code first, then source code.
  const int pairs[][2] = {{0, 3}, {17, 3}, {3, 0}, {3, 17}, {0, 0}, {-1, 7}};
  for (const auto& p : pairs) {
    TestPicture from(3, 4, 2), to(3, 4, 2);
    to.FillBytes(0x5A);
    ColorConvertRecord r = colortest::EmptyRecord();
    from.AsSource(r), to.AsDest(r);
    // Overwrites the codes only after both pictures filled the record, so planes, strides and size
    // stay valid and the codes alone cause the refusal.
    r.dstCode = p[0], r.srcCode = p[1];
    EXPECT_EQ(KaColor_Convert(ctx.get(), &r), KACOLOR_ERR_NO_CONVERTER) << p[0] << "/" << p[1];
    EXPECT_EQ(KaColor_SelectConverter(p[0], p[1]), nullptr);
    EXPECT_EQ(*to.at(0, 0, 0), 0x5A);
  }
}

}  // namespace
