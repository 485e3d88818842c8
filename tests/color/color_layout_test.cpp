// Which lines a conversion writes and which chroma line each one uses:
// field masks, interlaced chroma ownership (also for heights of 2 mod 4),
// and bottom-up RGB.
#include <gtest/gtest.h>

#include <vector>

#include "color_test_picture.h"

namespace {

using colortest::TestPicture;
using Bytes = std::vector<uint8_t>;
constexpr int kUntouched = -1;
constexpr uint8_t kSentinel = 0x5A;

class ColorLayout : public testing::TestWithParam<uint32_t> {
 protected:
  colortest::Context ctx_ = colortest::MakeContext(GetParam());
  int Convert(TestPicture& from, TestPicture& to, int interlaced, int mask, bool srcUp = false, bool dstUp = false) {
    ColorConvertRecord r = colortest::EmptyRecord();
    from.AsSource(r), to.AsDest(r);
    r.interlaced = interlaced, r.fieldMask = mask, r.srcBottomUp = srcUp, r.dstBottomUp = dstUp;
    return KaColor_Convert(ctx_.get(), &r);
  }
};

// 4:2:0 to packed: line y of a two-pixel YUY2 result shows the chroma line
// it used (Cb of chroma line k is 10 + k).
struct ChromaUseCase {
  int height, interlaced, mask;
  std::vector<int> chromaOfLine;
};
const ChromaUseCase kChromaUse[] = {
    {4, 0, 0, {0, 0, 1, 1}},
    {4, 0, 1, {kUntouched, 0, kUntouched, 1}},
    {4, 0, 2, {0, kUntouched, 1, kUntouched}},
    {4, 1, 0, {0, 1, 0, 1}},
    {4, 1, 2, {0, kUntouched, 0, kUntouched}},
    {6, 1, 0, {0, 1, 0, 1, 2, 1}},  // field 1's last line keeps to its own chroma line
    {6, 1, 1, {kUntouched, 1, kUntouched, 1, kUntouched, 1}},
    {10, 1, 0, {0, 1, 0, 1, 2, 3, 2, 3, 4, 3}},
    {2, 1, 0, {0, 0}},
};

TEST_P(ColorLayout, PackedLinesUseTheirFieldsChroma) {
  for (const ChromaUseCase& c : kChromaUse) {
    SCOPED_TRACE(testing::Message() << "h " << c.height << " interlaced " << c.interlaced << " mask " << c.mask);
    TestPicture from(3, 2, c.height), to(1, 2, c.height);
    for (int y = 0; y < c.height; ++y) *from.at(0, 0, y) = *from.at(0, 1, y) = static_cast<uint8_t>(100 + y);
    for (int k = 0; k < c.height / 2; ++k) *from.at(1, 0, k) = static_cast<uint8_t>(10 + k), *from.at(2, 0, k) = 60;
    to.FillBytes(kSentinel);
    ASSERT_EQ(Convert(from, to, c.interlaced, c.mask), KACOLOR_OK);
    for (int y = 0; y < c.height; ++y) {
      const uint8_t* d = to.at(0, 0, y);
      if (c.chromaOfLine[y] == kUntouched) {
        EXPECT_EQ(Bytes(d, d + 4), Bytes(4, kSentinel)) << "line " << y;
      } else {
        EXPECT_EQ(Bytes(d, d + 4), (Bytes{uint8_t(100 + y), uint8_t(10 + c.chromaOfLine[y]), uint8_t(100 + y), 60}))
            << "line " << y;
      }
    }
  }
}

// Sample moves between 4:2:0 layouts keep luma by parity and chroma by the
// field that owns it.
struct CopyCase {
  int src, dst, mask;
  unsigned lumaLines, chromaLines;  // bit n: line n written
};
const CopyCase kCopies[] = {
    {3, 5, 0, 0xF, 0x3},  {3, 5, 1, 0xA, 0x2}, {3, 6, 2, 0x5, 0x1}, {4, 3, 1, 0xA, 0x2},
    {3, 4, 2, 0x5, 0x1},  {15, 3, 1, 0xA, 0x2}, {3, 15, 1, 0xA, 0}, {4, 4, 1, 0xA, 0x2},
};

TEST_P(ColorLayout, PlanarMovesKeepFieldsApart) {
  for (const CopyCase& c : kCopies) {
    SCOPED_TRACE(testing::Message() << c.src << " to " << c.dst << " mask " << c.mask);
    TestPicture from(c.src, 4, 4), to(c.dst, 4, 4);
    from.FillBytes(128);
    to.FillBytes(kSentinel);
    ASSERT_EQ(Convert(from, to, 0, c.mask), KACOLOR_OK);
    for (int p = 0; p < to.planeCount(); ++p)
      for (int y = 0; y < to.plane(p).rows(); ++y) {
        const bool written = ((p == 0 ? c.lumaLines : c.chromaLines) >> y) & 1;
        EXPECT_EQ(*to.at(p, 0, y), written ? 128 : kSentinel) << "plane " << p << " line " << y;
      }
  }
}

// Packed to 4:2:0: which luma lines are written, and which two source lines
// each chroma line averages (Cb on source line y is 10 y + 10).
struct AverageCase {
  int height, interlaced, mask;
  unsigned lumaLines;
  std::vector<std::pair<int, int>> chromaFrom;  // {-1, -1}: untouched
};
const AverageCase kAverages[] = {
    {4, 0, 0, 0xF, {{0, 1}, {2, 3}}},
    {4, 0, 1, 0xA, {{-1, -1}, {2, 3}}},
    {4, 0, 2, 0x5, {{0, 1}, {-1, -1}}},
    {4, 1, 0, 0xF, {{0, 2}, {1, 3}}},
    {4, 1, 1, 0xA, {{-1, -1}, {1, 3}}},
    {6, 1, 0, 0x3F, {{0, 2}, {1, 3}, {4, 4}}},  // each field's leftover line on its own
    {6, 1, 2, 0x15, {{0, 2}, {-1, -1}, {4, 4}}},
    {6, 1, 1, 0x2A, {{-1, -1}, {1, 3}, {-1, -1}}},
    {10, 1, 0, 0x3FF, {{0, 2}, {1, 3}, {4, 6}, {5, 7}, {8, 8}}},
};

TEST_P(ColorLayout, PackedToPlanarAveragesItsFieldsLines) {
  for (const AverageCase& c : kAverages) {
    SCOPED_TRACE(testing::Message() << "h " << c.height << " interlaced " << c.interlaced << " mask " << c.mask);
    TestPicture from(1, 2, c.height), to(3, 2, c.height);
    for (int y = 0; y < c.height; ++y) {
      uint8_t* s = from.at(0, 0, y);
      s[0] = s[2] = static_cast<uint8_t>(100 + y), s[1] = static_cast<uint8_t>(10 * y + 10), s[3] = 77;
    }
    to.FillBytes(kSentinel);
    ASSERT_EQ(Convert(from, to, c.interlaced, c.mask), KACOLOR_OK);
    for (int y = 0; y < c.height; ++y)
      EXPECT_EQ(*to.at(0, 1, y), ((c.lumaLines >> y) & 1) ? 100 + y : kSentinel) << "luma line " << y;
    for (int k = 0; k < c.height / 2; ++k) {
      const auto& f = c.chromaFrom[k];
      const int cb = f.first < 0 ? kSentinel : (10 * f.first + 10 + 10 * f.second + 10 + 1) >> 1;
      EXPECT_EQ(*to.at(1, 0, k), cb) << "chroma line " << k;
      EXPECT_EQ(*to.at(2, 0, k), f.first < 0 ? kSentinel : 77) << "chroma line " << k;
    }
  }
}

TEST_P(ColorLayout, RgbToGreyWritesOnlyTheUnmaskedLines) {
  TestPicture from(7, 4, 4), to(15, 4, 4);
  from.FillBytes(255);
  to.FillBytes(kSentinel);
  ASSERT_EQ(Convert(from, to, 0, KACOLOR_KEEP_ODD_LINES), KACOLOR_OK);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(*to.at(0, 3, y), (y & 1) ? kSentinel : 235) << y;
}

// Bottom-up sides: line numbers count from the top of the picture.
TEST_P(ColorLayout, BottomUpRgb) {
  const int h = 4;
  TestPicture yv12(3, 4, h);
  yv12.FillBytes(128);
  for (int y = 0; y < h; ++y) memset(yv12.at(0, 0, y), 16 + 70 * y, 4);  // a different grey per line
  // YV12 to RGB32: the top line lands in the buffer's last line; YUY2 ignores the flag.
  TestPicture down(7, 4, h), up(7, 4, h), yuy2(1, 4, h), yuy2Up(1, 4, h);
  ASSERT_EQ(Convert(yv12, down, 0, 0), KACOLOR_OK);
  ASSERT_EQ(Convert(yv12, up, 0, 0, false, true), KACOLOR_OK);
  for (int y = 0; y < h; ++y) EXPECT_EQ(Bytes(up.at(0, 0, h - 1 - y), up.at(0, 16, h - 1 - y)), Bytes(down.at(0, 0, y), down.at(0, 16, y)));
  EXPECT_NE(*down.at(0, 0, 0), *down.at(0, 0, h - 1));
  ASSERT_EQ(Convert(yv12, yuy2, 0, 0), KACOLOR_OK);
  ASSERT_EQ(Convert(yv12, yuy2Up, 0, 0, false, true), KACOLOR_OK);
  EXPECT_EQ(yuy2.FirstDifference(yuy2Up), "");

  // RGB32 to YV12 with a bottom-up source: the buffer's last line is luma line 0.
  TestPicture back(3, 4, h), backUp(3, 4, h);
  ASSERT_EQ(Convert(up, backUp, 0, 0, true, false), KACOLOR_OK);
  ASSERT_EQ(Convert(down, back, 0, 0), KACOLOR_OK);
  EXPECT_EQ(back.FirstDifference(backUp), "");

  // RGB to RGB: flags that differ turn the picture over in memory, equal ones copy.
  TestPicture same(7, 4, h), flipped(7, 4, h);
  ASSERT_EQ(Convert(down, same, 0, 0, true, true), KACOLOR_OK);
  EXPECT_EQ(same.FirstDifference(down), "");
  ASSERT_EQ(Convert(down, flipped, 0, 0, true, false), KACOLOR_OK);
  EXPECT_EQ(flipped.FirstDifference(up), "");
}

// The repacking members count field-mask lines top-down, swapping the bits
// for a bottom-up destination; palette expansion and RGB32 to YUY2 count
// destination lines in memory.
TEST_P(ColorLayout, RgbFieldMaskLineOrder) {
  struct Case {
    int src, dst;
    unsigned memoryLinesWritten;
  } cases[] = {{7, 8, 0x5}, {9, 7, 0x5}, {13, 7, 0xA}, {7, 1, 0xA}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.src << " to " << c.dst);
    TestPicture from(c.src, 4, 4), to(c.dst, 4, 4);
    from.FillBytes(1);
    to.FillBytes(kSentinel);
    ASSERT_EQ(Convert(from, to, 0, KACOLOR_KEEP_EVEN_LINES, false, true), KACOLOR_OK);
    for (int m = 0; m < 4; ++m) EXPECT_EQ(*to.at(0, 0, m) != kSentinel, ((c.memoryLinesWritten >> m) & 1) != 0) << "memory line " << m;
  }
}

INSTANTIATE_TEST_SUITE_P(Masks, ColorLayout, testing::Values(0u, 0xFFFFFFFFu),
                         [](const testing::TestParamInfo<uint32_t>& i) { return i.param ? "Mmx" : "Portable"; });

}  // namespace
