// The kernels of every table against values worked out by hand from their
// formulas: cross-fade weights and roundings, the half-pixel filters on ramps
// and at their clamps, the sharpening taps on an impulse, the search costs of
// known blocks, and the hole filler's three rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cpu/cpu_probe.h"
#include "superres/superres_context.h"

namespace {

std::vector<std::pair<std::string, SuperRes2xDspTable>> Tables() {
  std::vector<std::pair<std::string, SuperRes2xDspTable>> tables(2);
  tables[0].first = "portable";
  SuperRes2xFillTable(&tables[0].second, 0);
  tables[1].first = "processor";
  SuperRes2xFillTable(&tables[1].second, kaplat::ReadCpuid().edx1);
  return tables;
}

void EndSimd(const SuperRes2xDspTable& k) {
  if (k.endSimd) k.endSimd();
}

// A plane with room around its origin for the kernels' reach.
struct Plane {
  static constexpr int kPitch = 64, kRows = 40, kOrigin = 16 * kPitch + 16;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kPitch * kRows, 0);
  uint8_t* at(int x, int y) { return bytes.data() + kOrigin + y * kPitch + x; }
};

TEST(SuperResFormulas, CrossFadesWeighInEighthsAndRoundTheirMiddles) {
  // Old 0 and new 8 give the new weight itself; old 0 and new 1 show the
  // rounding of the two middle weights (4 and 4): down across the columns of
  // a block, up across the lines of a band.
  struct Row {
    uint8_t old, fresh;
    uint8_t blockColumns[8];
    uint8_t bandLines[8];
  };
  const Row rows[] = {{0, 8, {1, 2, 3, 4, 4, 5, 6, 7}, {1, 2, 3, 4, 4, 5, 6, 7}},
                      {0, 1, {0, 0, 0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1, 1, 1}},
                      {255, 0, {223, 191, 159, 127, 127, 96, 64, 32}, {223, 191, 159, 128, 128, 96, 64, 32}}};
  for (const auto& t : Tables())
    for (const Row& r : rows) {
      SCOPED_TRACE(t.first + " old " + std::to_string(r.old) + " new " + std::to_string(r.fresh));
      const SuperRes2xDspTable& k = t.second;
      uint8_t block[256];
      std::memset(block, r.fresh, sizeof block);
      Plane band;
      for (int y = 0; y < 16; ++y) std::memset(band.at(0, y), r.old, 16);
      k.blendBlockH(block, band.at(0, 0), Plane::kPitch);
      // The width 21 takes whole groups and a tail.
      Plane plane, bandLines;
      for (int y = 0; y < 16; ++y) {
        std::memset(plane.at(0, y), r.old, 21);
        std::memset(bandLines.at(0, y), r.fresh, 21);
      }
      k.blendBand(plane.at(0, 0), bandLines.at(0, 0), Plane::kPitch, 21);
      EndSimd(k);
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
          ASSERT_EQ(*band.at(x, y), x < 8 ? r.blockColumns[x] : r.fresh) << x << "," << y;
        for (int x = 0; x < 21; ++x)
          ASSERT_EQ(*plane.at(x, y), y < 8 ? r.bandLines[y] : r.fresh) << x << "," << y;
        ASSERT_EQ(*plane.at(21, y), 0);  // the width ends the band
      }
    }
}

TEST(SuperResFormulas, HalfPixelFiltersMeetRampsAndClamps) {
  // (-1, 9, 9, -1) / 16 across a ramp of step 2 gives its exact midpoint, in
  // both directions and along every tilt of a ramp that depends on one axis
  // only. A dip to 0 between 255s comes out as 1, a bump as 255.
  for (const auto& t : Tables()) {
    const SuperRes2xDspTable& k = t.second;
    for (int offset = -2; offset <= 2; ++offset) {
      SCOPED_TRACE(t.first + " offset " + std::to_string(offset));
      Plane across, down, out;
      for (int y = -12; y < 16; ++y)
        for (int x = -12; x < 24; ++x) {
          *across.at(x, y) = uint8_t(100 + 2 * x);
          *down.at(x, y) = uint8_t(100 + 2 * y);
        }
      k.interpV(across.at(0, 0), out.at(0, 0), Plane::kPitch, offset * Plane::kPitch);
      k.interpH(down.at(0, 0), out.at(0, 8), Plane::kPitch, offset);
      EndSimd(k);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          ASSERT_EQ(*out.at(x, y), 100 + 2 * x + 1) << x << "," << y;
          ASSERT_EQ(*out.at(x, 8 + y), 100 + 2 * y + 1) << x << "," << y;
        }
    }
    struct Clamp {
      uint8_t outer, inner, expected;
    };
    for (const Clamp& c : {Clamp{255, 0, 1}, Clamp{0, 255, 255}}) {
      SCOPED_TRACE(t.first + " clamp to " + std::to_string(c.expected));
      Plane cols, rows, out;
      for (int y = -12; y < 16; ++y)
        for (int x = -12; x < 24; ++x) {
          *cols.at(x, y) = (x & 3) == 1 || (x & 3) == 2 ? c.inner : c.outer;
          *rows.at(x, y) = (y & 3) == 1 || (y & 3) == 2 ? c.inner : c.outer;
        }
      // Samples between columns (rows) 1 and 2: the inner pair, outer taps.
      k.interpV(cols.at(1, 0), out.at(0, 0), Plane::kPitch, 0);
      k.interpH(rows.at(0, 1), out.at(0, 8), Plane::kPitch, 0);
      EndSimd(k);
      EXPECT_EQ(*out.at(0, 0), c.expected);
      EXPECT_EQ(*out.at(0, 8), c.expected);
    }
  }
}

TEST(SuperResFormulas, DirectionCostsSumThirtySixDifferences) {
  // Stripes one pixel wide across the filter's pairs: every pair differs by
  // 200, whatever the tilt. Along the pairs: the two ends of a tilted pair
  // lie 2 x offset lines (pixels) apart, on stripes of the same value.
  for (const auto& t : Tables()) {
    const SuperRes2xDspTable& k = t.second;
    Plane columns, lines;
    for (int y = -12; y < 16; ++y)
      for (int x = -12; x < 24; ++x) {
        *columns.at(x, y) = x & 1 ? 250 : 50;
        *lines.at(x, y) = y & 1 ? 250 : 50;
      }
    for (int offset = -2; offset <= 2; ++offset) {
      SCOPED_TRACE(t.first + " offset " + std::to_string(offset));
      EXPECT_EQ(k.dirCostV(columns.at(0, 0), Plane::kPitch, offset * Plane::kPitch), 36 * 200);
      EXPECT_EQ(k.dirCostV(lines.at(0, 0), Plane::kPitch, offset * Plane::kPitch), 0);
      EXPECT_EQ(k.dirCostH(lines.at(0, 0), Plane::kPitch, offset), 36 * 200);
      EXPECT_EQ(k.dirCostH(columns.at(0, 0), Plane::kPitch, offset), 0);
    }
    EndSimd(k);
  }
}

TEST(SuperResFormulas, SharpeningTapsShowOnAnImpulse) {
  // A bright sample of 64 on black: each output is its tap, the negative
  // ones clamped to 0. A sample of 16 shows the roundings: 58 x 16 = 928
  // gives 15 with +32 (vertical) and 14 with +31 (horizontal).
  const int taps[9] = {-5, 7, -8, 9, 58, 9, -8, 7, -5};
  for (const auto& t : Tables())
    for (int value : {64, 16}) {
      SCOPED_TRACE(t.first + " impulse " + std::to_string(value));
      const SuperRes2xDspTable& k = t.second;
      Plane v, vOut, h, hOut;
      *v.at(3, 8) = uint8_t(value);
      *h.at(8, 3) = uint8_t(value);
      k.sharpenV(v.at(0, 0), vOut.at(0, 0), Plane::kPitch, 7, 17);
      k.sharpenH(h.at(0, 0), hOut.at(0, 0), Plane::kPitch, Plane::kPitch, 17, 7);
      EndSimd(k);
      for (int i = 0; i < 17; ++i) {
        const int d = i - 8;
        const int tap = d >= -4 && d <= 4 ? taps[d + 4] : 0;
        int wantV = tap * value / 64, wantH = wantV;
        if (value == 16 && d == 0) wantV = 15, wantH = 14;
        if (value == 16 && d != 0) wantV = wantH = tap > 0 ? (tap * 16 + 31) >> 6 : 0;
        ASSERT_EQ(*vOut.at(3, i), wantV < 0 ? 0 : wantV) << "line " << i;
        ASSERT_EQ(*hOut.at(i, 3), wantH < 0 ? 0 : wantH) << "column " << i;
        ASSERT_EQ(*vOut.at(2, i), 0);
        ASSERT_EQ(*hOut.at(i, 2), 0);
      }
    }
}

TEST(SuperResFormulas, SearchCostsOfKnownBlocks) {
  for (const auto& t : Tables()) {
    SCOPED_TRACE(t.first);
    const SuperRes2xDspTable& k = t.second;
    Plane a, b;
    // b: quadrant q of a flat 10 raised by q + 1; one corner pixel of the
    // last quadrant 20 lower still.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 9; ++x) {
        *a.at(x, y) = 10;
        if (x < 8) *b.at(x, y) = uint8_t(10 + 1 + (y / 4) * 2 + x / 4);
      }
    *b.at(7, 7) = 0;
    int32_t quad[4], sad[3];
    k.sadQuad(a.at(0, 0), b.at(0, 0), Plane::kPitch, quad);
    EXPECT_EQ(quad[0], 16);
    EXPECT_EQ(quad[1], 32);
    EXPECT_EQ(quad[2], 48);
    EXPECT_EQ(quad[3], 15 * 4 + 10);
    EXPECT_EQ(k.ssd4x4(a.at(4, 0), b.at(4, 0), Plane::kPitch), 16 * 4);
    EXPECT_EQ(k.ssd4x4(a.at(4, 4), b.at(4, 4), Plane::kPitch), 15 * 16 + 100);
    k.sad3(a.at(0, 0), b.at(0, 0), a.at(1, 0), b.at(0, 0), Plane::kPitch, sad);
    EXPECT_EQ(sad[0], 16 + 32 + 48 + 70);
    EXPECT_EQ(sad[1], 0);
    EXPECT_EQ(sad[2], 16 + 32 + 48 + 70);
    // Variances: flat; a ramp 0..15 (mean (120 + 7) >> 4 = 7); 0 and 255
    // alternating (mean 127); one 16 among zeros (mean (16 + 7) >> 4 = 1).
    Plane v;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        *v.at(x, y) = 5;
        *v.at(4 + x, y) = uint8_t(4 * y + x);
        *v.at(x, 4 + y) = (x + y) & 1 ? 255 : 0;
        *v.at(4 + x, 4 + y) = x == 0 && y == 0 ? 16 : 0;
      }
    int32_t var[4];
    k.quadVariance(v.at(0, 0), Plane::kPitch, var);
    EndSimd(k);
    EXPECT_EQ(var[0], 0);
    EXPECT_EQ(var[1], 344);
    EXPECT_EQ(var[2], 8 * 127 * 127 + 8 * 128 * 128);
    EXPECT_EQ(var[3], 15 * 15 + 15);
  }
}

TEST(SuperResFormulas, HoleFillerTakesMediansThenEdgesThenCorners) {
  struct Expect {
    int row, col;
    uint8_t value;
  };
  // Three clusters far apart in an empty block.
  // A: one sample at (1, 1); its inner neighbours take it, then the top row
  //    and left column copy them, and the corner the diagonal inside.
  // B: 10 and 21 on either side of (8, 8): an even count, the mean rounded down.
  // C: 200 above, 30 left and 10 below (12, 4): the middle value; the bottom
  //    row copies the filled line above it.
  const Expect expected[] = {
      {1, 1, 40}, {1, 2, 40}, {2, 1, 40}, {2, 2, 40}, {1, 3, 0},  {3, 3, 0},
      {0, 1, 40}, {0, 2, 40}, {0, 3, 0},  {1, 0, 40}, {2, 0, 40}, {3, 0, 0},
      {0, 0, 40}, {15, 15, 0}, {0, 15, 0},
      {8, 8, 15}, {7, 8, 15}, {9, 8, 15}, {8, 6, 10}, {8, 10, 21}, {7, 6, 10},
      {8, 7, 10}, {8, 9, 21},
      {12, 4, 30}, {14, 4, 10}, {15, 4, 10}, {15, 3, 10}, {15, 6, 0}, {11, 4, 200},
  };
  for (const auto& t : Tables()) {
    SCOPED_TRACE(t.first);
    uint8_t block[256] = {};
    block[1 * 16 + 1] = 40;
    block[8 * 16 + 7] = 10;
    block[8 * 16 + 9] = 21;
    block[11 * 16 + 4] = 200;
    block[12 * 16 + 3] = 30;
    block[13 * 16 + 4] = 10;
    SuperRes2xFillHoles(&t.second, block);
    EndSimd(t.second);
    for (const Expect& e : expected)
      EXPECT_EQ(block[e.row * 16 + e.col], e.value) << e.row << "," << e.col;
  }
}

}  // namespace
