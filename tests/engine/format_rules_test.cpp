// Which formats the engine takes, and how it settles an input format.
#include <gtest/gtest.h>

#include <vector>

#include "engine/format_rules.h"
#include "engine/kvproc.h"
#include "engine_harness.h"

namespace {

// Pins down two steps an input format goes through: acceptance by Kvproc_ValidateFormat, then
// rewriting by FormatRules_SettleInput. Each table row is built into a format here, passed to the
// function under test and compared field by field. Settling writes to a separate output and copies
// the palette into storage the caller supplies.
VideoFormat Fmt(int32_t w, int32_t h, int32_t code, int32_t parX, int32_t parY) {
  VideoFormat f = enginetest::Format(code, w, h);
  f.parX = parX;
  f.parY = parY;
  return f;
}

// Rows sit on both sides of each limit: widths 30 to 8192, heights 20 to 8192, and an aspect of at
// most 5 either way, so 5:1 passes and 6:1 fails. A zero on either side of the aspect is accepted,
// as 0:7 and 7:0 show.
TEST(ValidateFormat, SizesPixelCodeAndAspectLimits) {
  struct Case {
    int32_t w, h, code, parX, parY, expected;
  } cases[] = {
      {30, 20, 3, 1, 1, 0},         {8192, 8192, 3, 1, 1, 0},   {29, 480, 3, 1, 1, -2},
      {8193, 480, 3, 1, 1, -2},     {640, 19, 3, 1, 1, -2},     {640, 8193, 3, 1, 1, -2},
      {-640, 480, 3, 1, 1, -2},     {640, -480, 3, 1, 1, -2},   {640, 480, 0, 1, 1, -2},
      {640, 480, 3, 1, 6, -2},      {640, 480, 3, 6, 1, -2},    {640, 480, 3, 5, 1, 0},
      {640, 480, 3, 1, 5, 0},       {640, 480, 3, 0, 7, 0},     {640, 480, 3, 7, 0, 0},
      {640, 480, 3, -1, 1, -2},  // taken as unsigned: a huge ratio
  };
  for (const Case& c : cases) {
    const VideoFormat f = Fmt(c.w, c.h, c.code, c.parX, c.parY);
    EXPECT_EQ(c.expected, Kvproc_ValidateFormat(&f))
        << c.w << "x" << c.h << " code " << c.code << " par " << c.parX << ":" << c.parY;
  }
  // A null pointer has its own result, -1, distinct from the -2 for a format out of limits.
  EXPECT_EQ(-1, Kvproc_ValidateFormat(nullptr));
}

TEST(SettleInput, HdLinesOddSizesAndNearSquarePixels) {
  struct Case {
    int32_t w, h, parX, parY;
    int32_t w2, h2, parX2, parY2;
  } cases[] = {
      {1920, 1088, 1, 1, 1920, 1080, 1, 1},
      {1440, 1088, 4, 3, 1440, 1080, 4, 3},
      {1440, 1088, 101, 100, 1440, 1080, 1, 1},
      {1440, 1088, 103, 100, 1440, 1080, 103, 100},  // 3% off is not square
      {1280, 1088, 1, 1, 1280, 1088, 1, 1},
      {641, 481, 1, 1, 640, 480, 1, 1},
      // 100 * 42949673 wraps to 4 in 32 bits; the spread is taken in 64.
      {1920, 1088, 2000000000, 1999999999, 1920, 1080, 1, 1},
      {1920, 1088, 142949673, 100000000, 1920, 1080, 142949673, 100000000},
  };
  uint32_t store[256];
  for (const Case& c : cases) {
    VideoFormat out;
    // In the last row the sides differ by 42949673, about 43%, so the aspect must survive; the
    // wrapped product 4 would pass for nearly square.
    FormatRules_SettleInput(&out, Fmt(c.w, c.h, 3, c.parX, c.parY), store, 256);
    EXPECT_EQ(c.w2, out.width) << c.w << "x" << c.h;
    EXPECT_EQ(c.h2, out.height) << c.w << "x" << c.h;
    EXPECT_EQ(c.parX2, out.parX) << c.parX << ":" << c.parY;
    EXPECT_EQ(c.parY2, out.parY) << c.parX << ":" << c.parY;
  }
}

TEST(SettleInput, PaletteIsCopiedAndCutTo256) {
  std::vector<uint32_t> palette(300);
  // Every entry gets a different value, so a shifted copy would show at index 255.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint32_t(i) * 0x010203u;
  VideoFormat in = Fmt(640, 480, 13, 1, 1);
  in.palette = reinterpret_cast<const uint8_t*>(palette.data());
  // Counts 32-bit entries, not bytes, although the pointer is to bytes.
  in.paletteCount = 300;
  uint32_t store[256] = {};
  VideoFormat out;
  FormatRules_SettleInput(&out, in, store, 256);
  EXPECT_EQ(256, out.paletteCount);
  // The result points into store, which must therefore outlive it.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(store), out.palette);
  EXPECT_EQ(palette[255], store[255]);

  // The count stays 300 and out still holds the earlier palette, so both fields must be reset.
  in.palette = nullptr;
  FormatRules_SettleInput(&out, in, store, 256);
  EXPECT_EQ(nullptr, out.palette);
  EXPECT_EQ(0, out.paletteCount);
}

}  // namespace
