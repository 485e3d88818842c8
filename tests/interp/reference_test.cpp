// The reference arithmetic against the worked numbers of the kernels'
// contracts, before any kernel is measured against it.
#include <gtest/gtest.h>

#include <vector>

#include "kernel_reference.h"

namespace interptest {
namespace {

// A 2x2 neighbourhood s00, s01 / s10, s11 sampled at (fx, fy).
int Sample2x2(int s00, int s01, int s10, int s11, int fx, int fy) {
  const uint8_t s[4] = {uint8_t(s00), uint8_t(s01), uint8_t(s10), uint8_t(s11)};
  return Sample(s, 2, 0, 0, fx, fy);
}

TEST(Reference, SamplingMatchesTheWorkedNumbers) {
  struct Case {
    int s00, s01, s10, s11, fx, fy, want;
  } cases[] = {
      {0, 9, 1, 9, 0, 2, 1},        // vertical half: a half goes up
      {0, 9, 1, 9, 0, 1, 0},        // vertical quarter: the same taps give 0
      {1, 9, 2, 9, 0, 2, 2},        // (1 + 2 + 1) >> 1
      {1, 2, 9, 9, 2, 0, 2},        // horizontal half
      {0, 1, 9, 9, 2, 0, 1},
      {10, 20, 9, 9, 1, 0, 13},     // (12 * 10 + 4 * 20 + 8) >> 4
      {10, 20, 9, 9, 3, 0, 18},
      {0, 2, 9, 9, 1, 0, 1},
      {0, 2, 9, 9, 3, 0, 2},
      {0, 0, 0, 255, 3, 3, 143},    // (2295 + 8) >> 4
      {0, 0, 0, 255, 1, 1, 16},
      {255, 0, 0, 0, 1, 1, 143},
      {0, 255, 255, 255, 1, 1, 112},
      {0, 0, 0, 2, 2, 2, 1},
      {0, 0, 0, 1, 2, 2, 0},
      {0, 0, 1, 1, 2, 2, 1},
      {1, 1, 1, 0, 2, 2, 1},
      {0, 255, 0, 255, 2, 0, 128},  // alternating columns
      {77, 1, 2, 3, 0, 0, 77},      // full-pel: the sample itself
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sample2x2(c.s00, c.s01, c.s10, c.s11, c.fx, c.fy), c.want)
        << c.s00 << " " << c.s01 << " " << c.s10 << " " << c.s11 << " at " << c.fx << "," << c.fy;
  // All 255 and all 0 stay where they are at every position.
  for (int p = 0; p < 16; ++p) {
    EXPECT_EQ(Sample2x2(255, 255, 255, 255, p >> 2, p & 3), 255);
    EXPECT_EQ(Sample2x2(0, 0, 0, 0, p >> 2, p & 3), 0);
  }
}

TEST(Reference, BlendFloorsAndWrapsToLow8Bits) {
  struct Case {
    int p1, p2, w, want;
  } cases[] = {
      {10, 20, 1, 19},   {20, 10, 1, 10},   {255, 0, 128, 127}, {0, 255, 128, 127}, {0, 255, 1, 254},
      {255, 254, 128, 254}, {255, 0, 12, 11}, {255, 0, 243, 242}, {1, 0, 128, 0},    {0, 1, 128, 0},
      {255, 0, 255, 254}, {77, 200, 256, 77}, {77, 200, 0, 200},
      {255, 0, 300, 42},  // 298 keeps its low 8 bits
      {255, 0, -1, 255},  // -1 likewise
  };
  for (const Case& c : cases) EXPECT_EQ(Low8(Blend(c.p1, c.p2, c.w)), c.want) << c.p1 << " " << c.p2 << " w=" << c.w;
}

TEST(Reference, FieldInterpolationMovesTowardsTheMeanOfTheNeighbours) {
  EXPECT_EQ(FieldInterp(255, 255, 0, 256), 255);
  EXPECT_EQ(FieldInterp(255, 255, 0, 128), 127);
  EXPECT_EQ(FieldInterp(17, 240, 99, 0), 99);
  EXPECT_EQ(FieldInterp(0, 0, 255, 256), 0);
  EXPECT_EQ(FieldInterp(0, 1, 0, 256), 0);  // floor((0 + 1) / 2)
}

TEST(Reference, MedianTakesTheBlendBetweenThePredictions) {
  struct Case {
    int a, b, l, want;
  } cases[] = {{10, 20, 15, 15}, {10, 20, 5, 10}, {10, 20, 25, 20}, {10, 200, 100, 100},
               {10, 200, 5, 10}, {10, 200, 250, 200}, {33, 33, 0, 33}, {33, 33, 255, 33}};
  for (const Case& c : cases) EXPECT_EQ(Median3(c.a, c.b, c.l), c.want);
}

TEST(Reference, SadExitsAfterTheRowThatPassesTheThreshold) {
  for (int block : {8, 16}) {
    const int n = block + 1;
    std::vector<uint8_t> zero(n * n, 0), full(n * n, 255);
    const int row_cost = 255 * block;
    // All-0 against all-255 costs 255 per sample at any position.
    for (int p = 0; p < 16; ++p)
      EXPECT_EQ(Sad(zero.data(), full.data(), n, block, PositionOf(p), 2147483647, 1), row_cost * block);
    // T from 0 to just below the full cost gives whole rows: 255 B (floor(T / (255 B)) + 1).
    for (int t : {0, 1, row_cost - 1, row_cost, row_cost + 1, 5 * row_cost, row_cost * block - 1})
      EXPECT_EQ(Sad(zero.data(), full.data(), n, block, PositionOf(5), t, 1), row_cost * (t / row_cost + 1)) << t;
    EXPECT_EQ(Sad(zero.data(), full.data(), n, block, PositionOf(0), -1, 1), row_cost);  // the first row alone
    EXPECT_EQ(Sad(zero.data(), full.data(), n, block, PositionOf(0), -1, 4), 4 * row_cost);
    EXPECT_EQ(Sad(zero.data(), full.data(), n, block, PositionOf(0), -1, 0), block * row_cost);
    EXPECT_EQ(Sad(full.data(), full.data(), n, block, PositionOf(10), -1, 1), 0);
  }
}

}  // namespace
}  // namespace interptest
