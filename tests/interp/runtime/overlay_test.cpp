// The debug overlay: the font's header and widths, glyph clipping, the line
// samples, rectangles, text layout, the bounded formatter, and the three
// overlays on a render task's picture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interp/runtime/overlay.h"
#include "render_rig.h"

namespace {

using namespace tweentest;

// A plane of one byte value, with the positions that changed.
struct Plane {
  int w, h;
  std::vector<uint8_t> px;
  Plane(int width, int height, uint8_t fill = 77) : w(width), h(height), px(size_t(width) * height, fill) {}
  uint8_t* data() { return px.data(); }
  uint8_t at(int x, int y) const { return px[size_t(y) * w + x]; }
  std::vector<std::pair<int, int>> Changed(uint8_t fill = 77) const {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (at(x, y) != fill) out.push_back({x, y});
    return out;
  }
};

int32_t Read32(int offset) {
  const uint8_t* b = TweenerFont.bytes + offset;
  return int32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
}
int Width(char c) { return TweenerFont.bytes[20 + uint8_t(c)]; }

TEST(TweenerOverlay, FontLayoutAndWidths) {
  EXPECT_EQ(TweenerFont.bytes[0], 0xBF);
  EXPECT_EQ(TweenerFont.bytes[1], 0xF2);
  EXPECT_EQ(Read32(2), 256);
  EXPECT_EQ(Read32(6), 128);
  EXPECT_EQ(Read32(10), 12);
  EXPECT_EQ(Read32(14), 14);
  EXPECT_EQ(TweenerFont.bytes[18], 8);
  EXPECT_EQ(TweenerFont.bytes[19], 32);
  EXPECT_EQ(Width(' '), 3);
  EXPECT_EQ(Width('W'), 11);
  EXPECT_EQ(Width('@'), 11);
  for (char d = '0'; d <= '9'; ++d) EXPECT_EQ(Width(d), 6) << d;
  for (int c = 32; c < 128; ++c) {
    EXPECT_GE(Width(char(c)), 2) << c;
    EXPECT_LE(Width(char(c)), 11) << c;
  }
  // Every glyph but the space has ink, and none inside its cell past its width.
  for (int c = 33; c < 128; ++c) {
    const int k = c - 32, x0 = (k % 21) * 12, y0 = (k / 21) * 14;
    int ink = 0, beyond = 0;
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 12; ++x) {
        const uint8_t v = TweenerFont.bytes[276 + (y0 + y) * 256 + x0 + x];
        ink += v != 0;
        beyond += v != 0 && x >= Width(char(c));
      }
    EXPECT_GT(ink, 0) << c;
    EXPECT_EQ(beyond, 0) << c;
  }
}

TEST(TweenerOverlay, GlyphPaintsItsBoxAndClips) {
  struct Case {
    int x, y;
    char c;
    int result;
    int first_column, last_column;  // of the painted box; last < first: nothing
  };
  const Case cases[] = {
      {10, 5, '5', 6, 10, 15},    // whole box
      {37, 5, '5', 6, 37, 39},    // x = W - 3: three columns
      {-3, 5, '5', 6, 0, 2},      // columns left of 0 are not drawn
      {10, 5, '\t', 0, 1, 0},     // below 32
      {10, 5, char(0xC4), 0, 1, 0},  // 128 or more: negative as a signed byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " code " << int(uint8_t(c.c)));
    Plane p(40, 30);
    EXPECT_EQ(TweenerDrawGlyph(p.data(), p.w, p.w, p.h, c.x, c.y, int8_t(c.c), 200), c.result);
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) {
        const bool in_box = x >= c.first_column && x <= c.last_column && y >= c.y && y < c.y + 14;
        if (!in_box) {
          EXPECT_EQ(p.at(x, y), 77) << x << "," << y;
          continue;
        }
        const int gx = x - c.x;  // column inside the glyph
        const int k = c.c - 32;
        const bool ink = TweenerFont.bytes[276 + ((k / 21) * 14 + (y - c.y)) * 256 + (k % 21) * 12 + gx] != 0;
        EXPECT_EQ(p.at(x, y), ink ? 200 : 0) << x << "," << y;
      }
  }
}

TEST(TweenerOverlay, LineSamples) {
  struct Case {
    int dx, dy;
    std::vector<std::pair<int, int>> samples;  // relative to the start
  };
  const Case cases[] = {
      {0, 0, {{0, 0}}},
      {5, -2, {{0, 0}, {1, 0}, {2, -1}, {3, -1}, {4, -2}, {5, -2}}},
      {-2, 5, {{0, 0}, {0, 1}, {-1, 2}, {-1, 3}, {-2, 4}, {-2, 5}}},
      {3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {-4, 0, {{0, 0}, {-1, 0}, {-2, 0}, {-3, 0}, {-4, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    Plane p(20, 20);
    TweenerDrawLine(p.data() + 10 * p.w + 10, p.w, c.dx, c.dy, 190);
    std::vector<std::pair<int, int>> want;
    for (auto s : c.samples) want.push_back({10 + s.first, 10 + s.second});
    std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    EXPECT_EQ(p.Changed(), want);
  }
}

TEST(TweenerOverlay, RectanglesAndClipping) {
  struct Case {
    int x0, y0, x1, y1;
    int count;
  };
  const Case cases[] = {{2, 3, 2, 9, 0}, {2, 3, 9, 3, 0}, {2, 3, 5, 5, 6}, {-2, -2, 2, 2, 4}, {18, 18, 30, 30, 4}};
  for (const Case& c : cases) {
    Plane p(20, 20);
    TweenerFillRect(p.data(), p.w, p.w, p.h, c.x0, c.y0, c.x1, c.y1, 0);
    EXPECT_EQ(int(p.Changed().size()), c.count) << c.x0 << "," << c.y0;
  }
}

TEST(TweenerOverlay, TextLayout) {
  Plane p(80, 60);
  TweenerDrawText(p.data(), p.w, p.w, p.h, 20, 20, "12\n34", 255);
  // Glyph boxes 20-25 and 27-32, black columns 26 and 33, strip rows 34-35
  // from 20 to 33, the second line from row 36.
  for (int y = 20; y < 34; ++y) {
    EXPECT_EQ(p.at(26, y), 0);
    EXPECT_EQ(p.at(33, y), 0);
    EXPECT_EQ(p.at(34, y), 77);
  }
  for (int y = 34; y < 36; ++y)
    for (int x = 0; x < 80; ++x) EXPECT_EQ(p.at(x, y), x >= 20 && x < 34 ? 0 : 77) << x << "," << y;
  for (int x = 0; x < 80; ++x) EXPECT_EQ(p.at(x, 19), 77);
  Plane second(80, 60);
  TweenerDrawGlyph(second.data(), second.w, second.w, second.h, 20, 36, '3', 255);
  TweenerDrawGlyph(second.data(), second.w, second.w, second.h, 27, 36, '4', 255);
  for (int y = 36; y < 50; ++y)
    for (int x = 20; x < 33; ++x)
      if (x != 26) EXPECT_EQ(p.at(x, y), second.at(x, y)) << x << "," << y;
  // No strip under a line that no line feed ends.
  for (int x = 0; x < 80; ++x) EXPECT_EQ(p.at(x, 50), 77);

  // A character without a glyph ends the text.
  Plane tab(80, 60);
  TweenerDrawText(tab.data(), tab.w, tab.w, tab.h, 0, 0, "1\t2", 255);
  for (int y = 0; y < 14; ++y)
    for (int x = 7; x < 80; ++x) EXPECT_EQ(tab.at(x, y), 77);
}

TEST(TweenerOverlay, FormatterIsBounded) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(TweenerFormatText(buffer, 8, "%i:%i", 12, 34), 5);
  EXPECT_STREQ(buffer, "12:34");
  EXPECT_EQ(TweenerFormatText(buffer, 8, "%i", 12345678), -1);
  EXPECT_EQ(buffer[7], '\0');
  EXPECT_EQ(TweenerFormatText(buffer, 8, "%i", 1234567), 7);
  EXPECT_EQ(TweenerFormatText(buffer, 0, "%i", 1), -1);
}

// The overlays on a render task of a 720 x 576 picture with 8x8 blocks.
struct OverlayTask : ::testing::Test {
  RenderRig rig{720, 576, 0xFFFFFFFFu};
  Picture later{720, 576}, earlier{720, 576}, out{720, 576};
  void SetUp() override {
    ASSERT_TRUE(rig.ctx);
    out.Fill(77);
    rig.Bind(later, earlier, out, 100, 0);
  }
};

TEST_F(OverlayTask, DividerPosition) {
  TweenerDrawSplitDivider(&rig.w);
  for (int x = 355; x < 365; ++x)
    for (int y : {0, 300, 575}) EXPECT_EQ(*out.Luma(x, y), x >= 358 && x <= 361 ? 0 : 77) << x;
}

TEST_F(OverlayTask, MotionVectorsEndAtTheClampedBlockCentre) {
  rig.Cur(0, 0) = {-400, 0, 0};   // far left of the picture: the line ends at x = 4
  rig.Cur(10, 20) = {40, -20, 0};  // 10 right, 5 up
  TweenerDrawMotionVectors(&rig.w);
  const int cx = 20 * 8 + 4, cy = 10 * 8 + 4;
  EXPECT_EQ(*out.Luma(cx + 10, cy - 5), 190);
  EXPECT_EQ(*out.Luma(cx + 11, cy - 5), 77);
  for (auto d : {std::pair<int, int>{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}})
    EXPECT_EQ(*out.Luma(cx + d.first, cy + d.second), 190);
  EXPECT_EQ(*out.Luma(4, 4), 190);
  EXPECT_EQ(*out.Luma(7, 4), 77);
}

TEST_F(OverlayTask, StatsTextIsClippedToThePictureLessOneBlock) {
  rig.prev.num_mode1 = 6480 / 2;
  rig.w.index = 1234567;
  rig.w.time_base = 2000000000;
  TweenerDrawStats(&rig.w);
  int written = 0, outside = 0;
  for (int y = 0; y < 576; ++y)
    for (int x = 0; x < 720; ++x) {
      const bool changed = *out.Luma(x, y) != 77;
      written += changed;
      outside += changed && (x >= 712 || y >= 568 || x < 20 || y < 20);
    }
  EXPECT_GT(written, 0);
  EXPECT_EQ(outside, 0);
  // The first line starts with "width: 720", glyph by glyph.
  Plane want(720, 576);
  int x = 20;
  for (char c : std::string("width: 720")) x += TweenerDrawGlyph(want.data(), 720, 720, 576, x, 20, int8_t(c), 255) + 1;
  for (int y = 20; y < 34; ++y)
    for (int xx = 20; xx < x - 1; ++xx)
      if (want.at(xx, y) != 77) EXPECT_EQ(*out.Luma(xx, y), want.at(xx, y)) << xx << "," << y;
}

}  // namespace
