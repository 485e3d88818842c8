// The portable kernels of the motion adaptive deinterlacer against values
// worked out by hand from each kernel's formula. The SIMD kernels are checked
// against these portable twins elsewhere; this is what keeps the twins honest.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "deinterlace/kmad/kmad_kernels.h"

namespace {

KmadKernels Portable(bool nv12) {
  KmadKernels k;
  kmad_InitKernelsPortable(&k, nv12);
  return k;
}

// A picture of `rows` rows with a margin of `m` bytes on every side, so that
// kernels reading x - d and x + d stay inside it.
struct Picture {
  static constexpr int kMargin = 8;
  int stride;
  std::vector<uint8_t> bytes;
  Picture(int width, int rows, int margin_rows = 2)
      : stride(width + 2 * kMargin), bytes((rows + 2 * margin_rows) * stride, 0),
        margin_rows_(margin_rows) {}
  uint8_t* at(int x, int y) { return &bytes[(y + margin_rows_) * stride + x + kMargin]; }
  template <typename F>
  Picture& Fill(F value) {  // value(x, y), over the margins too
    for (int y = -margin_rows_; y < static_cast<int>(bytes.size()) / stride - margin_rows_; ++y)
      for (int x = -kMargin; x < stride - kMargin; ++x) *at(x, y) = static_cast<uint8_t>(value(x, y));
    return *this;
  }

 private:
  int margin_rows_;
};

// Luma 16x8 SAD with its early exit: a row of |10 - 13| * 16 = 48 each, and a
// second case where row y differs by y + 1 (row SADs 16, 32, ..., 128).
TEST(KmadKernelFormulas, LumaSadStopsAtTheBoundAfterARow) {
  const KmadKernels k = Portable(false);
  Picture a(16, 8), b(16, 8), c(16, 8);
  a.Fill([](int, int) { return 10; });
  b.Fill([](int, int) { return 13; });
  c.Fill([](int, int y) { return 10 + y + 1; });
  struct Case {
    Picture* other;
    int bound;
    int expected;
  } cases[] = {
      {&b, 1 << 30, 384},  // no exit: 8 rows x 48
      {&b, 97, 144},       // below the bound after two rows (96), over it after three
      {&b, 96, 96},        // reaching the bound exactly stops
      {&b, 1, 48},         // the first row is always summed whole
      {&c, 1 << 30, 16 * 36},
      {&c, 100, 16 * 10},  // 16 + 32 + 48 + 64 = 160 >= 100 after four rows
  };
  for (const Case& t : cases)
    EXPECT_EQ(k.luma_sad(a.at(0, 0), a.stride, t.other->at(0, 0), t.other->stride, t.bound),
              t.expected)
        << "bound " << t.bound;

  int32_t rows[8];
  k.luma_row_sads(a.at(0, 0), a.stride, c.at(0, 0), c.stride, rows);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(rows[y], 16 * (y + 1)) << "row " << y;
  EXPECT_EQ(k.luma_row_sad(a.at(0, 3), c.at(0, 3)), 16 * 4);
}

// Chroma SADs: 'YV12' sums an 8-pixel row of both planes (|0 - 2| * 8 +
// |0 - 1| * 8 = 24 a row), 'NV12' a 16-byte interleaved row (|0 - 3| * 16).
TEST(KmadKernelFormulas, ChromaSadsInBothLayouts) {
  for (bool nv12 : {false, true}) {
    SCOPED_TRACE(nv12 ? "NV12" : "YV12");
    const KmadKernels k = Portable(nv12);
    Picture a1(16, 4), a2(16, 4), b1(16, 4), b2(16, 4);
    b1.Fill([&](int, int y) { return nv12 ? 3 : 2 + 4 * (y == 2); });
    b2.Fill([](int, int) { return 1; });
    // Row y == 2 of b1 differs by 6 in 'YV12': rows 24, 24, 56, 24.
    const int row[4] = {nv12 ? 48 : 24, nv12 ? 48 : 24, nv12 ? 48 : 56, nv12 ? 48 : 24};
    const int total = row[0] + row[1] + row[2] + row[3];
    struct Case {
      int bound, expected;
    } cases[] = {{1 << 30, total}, {row[0] + row[1], row[0] + row[1]},
                 {row[0] + row[1] + 1, row[0] + row[1] + row[2]}, {1, row[0]}};
    for (const Case& t : cases)
      EXPECT_EQ(k.chroma_sad(a1.at(0, 0), a2.at(0, 0), a1.stride, b1.at(0, 0), b2.at(0, 0),
                             b1.stride, t.bound),
                t.expected)
          << "bound " << t.bound;
    int32_t rows[4];
    k.chroma_row_sads(a1.at(0, 0), a2.at(0, 0), a1.stride, b1.at(0, 0), b2.at(0, 0), b1.stride,
                      rows);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(rows[y], row[y]) << "row " << y;
    EXPECT_EQ(k.chroma_row_sad(a1.at(0, 2), a2.at(0, 2), b1.at(0, 2), b2.at(0, 2)), row[2]);
  }
}

// Activities: the sum of |p - mean| with mean = (sum + 64) >> 7 for luma and
// (sum + 32) >> 6 over all 64 chroma samples; both means round 0.5 up.
TEST(KmadKernelFormulas, ActivitiesAroundTheRoundedMean) {
  const KmadKernels yv12 = Portable(false), nv12 = Portable(true);
  {
    // 96 pixels of 0 and 32 of 2: sum 64, mean 0.5 -> 1; 96 + 32 = 128
    // (a mean rounded down would give 64).
    Picture p(16, 8);
    p.Fill([](int, int y) { return y < 6 ? 0 : 2; });
    EXPECT_EQ(yv12.luma_activity(p.at(0, 0), p.stride), 128);
  }
  {
    // 127 pixels of 7 and one of 135: sum 1024, mean exactly 8;
    // 127 * 1 + 127 = 254.
    Picture p(16, 8);
    p.Fill([](int x, int y) { return x == 5 && y == 6 ? 135 : 7; });
    EXPECT_EQ(yv12.luma_activity(p.at(0, 0), p.stride), 254);
  }
  {
    // 'YV12': plane 1 all 10, plane 2 all 21: sum 992, mean (992 + 32) >> 6
    // = 16; 32 * 6 + 32 * 5 = 352. Columns past the 8 of a plane are not read.
    Picture p1(16, 4), p2(16, 4);
    p1.Fill([](int x, int) { return x < 8 ? 10 : 200; });
    p2.Fill([](int x, int) { return x < 8 ? 21 : 200; });
    EXPECT_EQ(yv12.chroma_activity(p1.at(0, 0), p2.at(0, 0), p1.stride), 352);
    // 'NV12': the same samples as Cb/Cr pairs of one plane.
    Picture q(16, 4);
    q.Fill([](int x, int) { return x % 2 ? 21 : 10; });
    EXPECT_EQ(nv12.chroma_activity(q.at(0, 0), nullptr, q.stride), 352);
  }
  {
    // The joint mean rounds 0.5 up: plane 1 all 0, plane 2 with 16 samples of
    // 2: sum 32, mean 1; 48 * 1 + 16 * 1 = 64.
    Picture p1(16, 4), p2(16, 4), q(16, 4);
    p2.Fill([](int, int y) { return y < 2 ? 0 : 2; });
    q.Fill([](int x, int y) { return x % 2 && y >= 2 ? 2 : 0; });
    EXPECT_EQ(yv12.chroma_activity(p1.at(0, 0), p2.at(0, 0), p1.stride), 64);
    EXPECT_EQ(nv12.chroma_activity(q.at(0, 0), nullptr, q.stride), 64);
  }
}

// Direction cost over 7 row pairs of (sum over 16 columns of
// |upper[x + d] - lower[x - d]|) squared. On p(x, y) = 4 (x + y) every pair
// differs by 4 |2d - 1| in every column.
TEST(KmadKernelFormulas, DirectionCostSquaresEachRowPairsSum) {
  const KmadKernels k = Portable(false);
  Picture diagonal(16, 8);
  diagonal.Fill([](int x, int y) { return 4 * (x + y) + 64; });
  struct Case {
    int d, expected;
  } cases[] = {{0, 7 * 64 * 64}, {1, 7 * 64 * 64}, {-1, 7 * 192 * 192}, {2, 7 * 192 * 192},
               {-2, 7 * 320 * 320}, {3, 7 * 320 * 320}};
  for (const Case& t : cases)
    EXPECT_EQ(k.dir_cost(diagonal.at(0, 0), diagonal.stride, t.d), t.expected) << "d " << t.d;

  // Rows alternating 0 and 10: every pair costs 160^2 whatever the direction.
  Picture stripes(16, 8);
  stripes.Fill([](int, int y) { return y % 2 ? 10 : 0; });
  EXPECT_EQ(k.dir_cost(stripes.at(0, 0), stripes.stride, 0), 7 * 160 * 160);
  EXPECT_EQ(k.dir_cost(stripes.at(0, 0), stripes.stride, -3), 7 * 160 * 160);
}

// Spatial estimate: missing row i = (U[x + d] + L[x - d] + 1) >> 1 with L the
// own row below it and U the one above. On p(x, y) = 3x + 5y + 40 the sum is
// 6x + 10i + 75, always odd, so the estimate is 3x + 5i + 38 (rounded up).
TEST(KmadKernelFormulas, SpatialEstimateAlongEachDirection) {
  const KmadKernels k = Portable(false);
  Picture own(16, 8);
  own.Fill([](int x, int y) { return 3 * x + 5 * y + 40; });
  auto estimate = [](int x, int i) { return 3 * x + 5 * i + 38; };
  for (int d : {-2, -1, 0, 1, 2}) {
    SCOPED_TRACE(d);
    uint8_t out[8][16];
    k.spatial(&out[0][0], 16, own.at(0, 0), own.stride, d);
    for (int i = 0; i < 8; ++i)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(out[i][x], estimate(x, i)) << x << "," << i;
    // The first missing row of an odd field has no own row above: it is the
    // row below it, copied.
    k.spatial_first_odd(&out[0][0], 16, own.at(0, 0), own.stride, d);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(out[0][x], *own.at(x, 0));
    for (int i = 1; i < 8; ++i)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(out[i][x], estimate(x, i));
    // The last missing row of an even field has no own row below: the row
    // above it, copied.
    k.spatial_last_even(&out[0][0], 16, own.at(0, 0), own.stride, d);
    for (int i = 0; i < 7; ++i)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(out[i][x], estimate(x, i));
    for (int x = 0; x < 16; ++x) EXPECT_EQ(out[7][x], *own.at(x, 6));
  }
}

// Chroma line average (a + b + 1) >> 1, cw pixels of each 'YV12' plane or
// 2 cw bytes of the 'NV12' plane; nothing past them is written.
TEST(KmadKernelFormulas, ChromaAverageRoundsUpAndStaysInItsRow) {
  const int cw = 5;
  const uint8_t above[12] = {3, 0, 255, 100, 7, 9, 1, 2, 3, 4, 5, 6};
  const uint8_t below[12] = {4, 1, 254, 103, 7, 10, 2, 2, 3, 4, 5, 6};
  const uint8_t mean[12] = {4, 1, 255, 102, 7, 10, 2, 2, 3, 4};
  for (bool nv12 : {false, true}) {
    SCOPED_TRACE(nv12 ? "NV12" : "YV12");
    const KmadKernels k = Portable(nv12);
    uint8_t d1[12], d2[12];
    memset(d1, 0xEE, sizeof d1);
    memset(d2, 0xEE, sizeof d2);
    k.chroma_avg(d1, above, below, d2, above + 1, below + 1, cw);
    const int bytes = nv12 ? 2 * cw : cw;
    for (int x = 0; x < bytes; ++x) EXPECT_EQ(d1[x], mean[x]) << x;
    for (int x = bytes; x < 12; ++x) EXPECT_EQ(d1[x], 0xEE) << x;
    for (int x = 0; x < 12; ++x)
      EXPECT_EQ(d2[x], nv12 || x >= cw ? 0xEE : mean[x + 1]) << x;
  }
}

// Seam rows blend the new block's columns over the left block's with
// (new * a + old * (8 - a) + 4) >> 3 along a ramp, then copy the rest. New 80
// over old 3: weight 8 is a copied byte, 0 a kept one.
TEST(KmadKernelFormulas, SeamRowsRampThenCopy) {
  struct Case {
    const char* name;
    bool nv12;
    KmadSeamRowFn KmadKernels::*slot;
    int bytes;
    std::vector<int> weights;  // of the leading bytes; the rest up to `bytes` are copied
  } cases[] = {
      {"luma first", false, &KmadKernels::luma_seam_first, 16, {}},
      {"luma same8", false, &KmadKernels::luma_seam_same8, 16, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"luma ramp8", false, &KmadKernels::luma_seam_ramp8, 16, {1, 2, 3, 4, 4, 5, 6, 7}},
      {"luma same12", false, &KmadKernels::luma_seam_same12, 16, {0, 0, 0, 0}},
      {"luma ramp12", false, &KmadKernels::luma_seam_ramp12, 16, {1, 3, 5, 7}},
      {"yv12 first", false, &KmadKernels::chroma_seam_first, 8, {}},
      {"yv12 ramp8", false, &KmadKernels::chroma_seam_ramp8, 8, {1, 3, 5, 7}},
      {"yv12 ramp12", false, &KmadKernels::chroma_seam_ramp12, 8, {3, 5}},
      {"yv12 same8", false, &KmadKernels::chroma_seam_same8, 8, {0, 0, 0, 0}},
      {"yv12 same12", false, &KmadKernels::chroma_seam_same12, 8, {0, 0}},
      {"nv12 first", true, &KmadKernels::chroma_seam_first, 16, {}},
      {"nv12 ramp8", true, &KmadKernels::chroma_seam_ramp8, 16, {1, 1, 3, 3, 5, 5, 7, 7}},
      {"nv12 ramp12", true, &KmadKernels::chroma_seam_ramp12, 16, {3, 3, 5, 5}},
      {"nv12 same8", true, &KmadKernels::chroma_seam_same8, 16, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"nv12 same12", true, &KmadKernels::chroma_seam_same12, 16, {0, 0, 0, 0}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    const KmadKernels k = Portable(t.nv12);
    uint8_t dst[20], src[20];
    memset(dst, 3, sizeof dst);
    memset(src, 80, sizeof src);
    (k.*t.slot)(dst, src);
    for (int x = 0; x < t.bytes; ++x) {
      const int a = x < static_cast<int>(t.weights.size()) ? t.weights[x] : 8;
      EXPECT_EQ(dst[x], (80 * a + 3 * (8 - a) + 4) >> 3) << x;
    }
    for (int x = t.bytes; x < 20; ++x) EXPECT_EQ(dst[x], 3) << x;
  }
}

}  // namespace
