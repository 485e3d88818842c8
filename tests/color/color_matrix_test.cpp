#include <float.h>
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "color/color_matrix.h"

namespace {

// The entries a block is judged by: O, M, CrR, CrG, CbG, CbB, P, then the
// luma, Cb and Cr weights for B, G, R.
struct PrintedBlock {
  int range, matrix;
  int16_t head[7];
  int16_t luma[3], cb[3], cr[3];
};

const PrintedBlock kPrinted[] = {
    {0, 6, {16, -9538, 13075, -26638, 12837, 16525, 16}, {3208, 16519, 8414}, {28784, -19070, -9713}, {-4680, -24102, 28784}},
    {1, 6, {0, -8191, 11530, -23492, 11321, 14573, 0}, {3736, 19235, 9798}, {32639, -21624, -11014}, {-5307, -27331, 32639}},
    {0, 1, {16, -9538, 14686, -17461, 6988, 17305, 16}, {2032, 20127, 5983}, {28784, -22188, -6595}, {-2638, -26144, 28784}},
};

TEST(ColorMatrix, PrintedBlocksValueForValue) {
  for (const PrintedBlock& p : kPrinted) {
    SCOPED_TRACE(testing::Message() << "range " << p.range << " matrix " << p.matrix);
    const ColorCoefficients& b = ColorMatrixBlock(p.range, p.matrix);
    const int16_t* quads[7] = {b.lumaOffset, b.lumaGain, b.crToR, b.crToG, b.cbToG, b.cbToB, b.rgbLumaOffset};
    for (int e = 0; e < 7; ++e)
      for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(quads[e][lane], p.head[e]) << "entry " << e << " lane " << lane;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(b.lumaWeights[i], p.luma[i]);
      EXPECT_EQ(b.cbWeights[i], p.cb[i]);
      EXPECT_EQ(b.crWeights[i], p.cr[i]);
    }
    EXPECT_EQ(b.lumaWeights[3], 0);
    EXPECT_EQ(b.cbWeights[3], 0);
    EXPECT_EQ(b.crWeights[3], 0);
  }
}

TEST(ColorMatrix, SpotValuesAndRounding) {
  const ColorCoefficients& full709 = ColorMatrixBlock(1, 1);
  EXPECT_EQ(full709.crToR[0], 12952);
  EXPECT_EQ(full709.cbToB[0], 15261);
  EXPECT_EQ(full709.lumaWeights[0], 2366);
  EXPECT_EQ(full709.lumaWeights[1], 23436);
  EXPECT_EQ(full709.lumaWeights[2], 6966);
  // c + 0.5 truncated toward zero: -26639.32 and -9713.94 land one above
  // the nearest integer.
  const ColorCoefficients& d = ColorMatrixBlock(0, 6);
  EXPECT_EQ(d.crToG[0], -26638);
  EXPECT_EQ(d.cbWeights[2], -9713);
}

// The 40 values of a block, in their order in memory.
std::vector<int16_t> Values(const ColorCoefficients& c) {
  std::vector<int16_t> v(sizeof c / sizeof(int16_t));
  memcpy(v.data(), &c, sizeof c);
  return v;
}

TEST(ColorMatrix, UnselectableBlocksAreZeroAndEqualMatricesAgree) {
  for (int range = 0; range < 2; ++range) {
    for (int matrix : {0, 8})
      EXPECT_EQ(Values(ColorMatrixBlock(range, matrix)), std::vector<int16_t>(40, 0))
          << range << "/" << matrix;
    for (int matrix : {2, 5})
      EXPECT_EQ(Values(ColorMatrixBlock(range, matrix)), Values(ColorMatrixBlock(range, 6)))
          << range << "/" << matrix;
  }
}

// 32768 does not fit a 16-bit weight; 32767 with the rounding term still
// gives every 8-bit green back unchanged.
TEST(ColorMatrix, FullRangeGreenLumaWeightMapsEveryValue) {
  const ColorCoefficients& gbr = ColorMatrixBlock(1, 3);
  EXPECT_EQ(gbr.lumaWeights[0], 0);
  EXPECT_EQ(gbr.lumaWeights[1], 32767);
  EXPECT_EQ(gbr.lumaWeights[2], 0);
  for (int g = 0; g < 256; ++g) EXPECT_EQ((gbr.lumaWeights[1] * g + 16384) >> 15, g);
}

#ifdef _WIN32  // the x87 precision control exists on the i686 build only
// The start-up values are those of IEEE double arithmetic even when the
// caller's x87 unit runs at 64-bit precision, and its setting survives.
TEST(ColorMatrix, RecomputingUnderExtendedPrecisionGivesTheSameTable) {
  ColorCoefficients before[18];
  for (int i = 0; i < 18; ++i) before[i] = ColorMatrixTable[i];
  const unsigned saved = _controlfp(0, 0);
  _controlfp(_PC_64, _MCW_PC);
  KaColor_InitMatrixTable();
  EXPECT_EQ(_controlfp(0, 0) & _MCW_PC, unsigned(_PC_64));
  _controlfp(saved, _MCW_PC);
  for (int i = 0; i < 18; ++i)
    EXPECT_EQ(0, memcmp(&before[i], &ColorMatrixTable[i], sizeof before[i])) << "block " << i;
}
#endif

}  // namespace
