// Edge adaptive method: the weight law, the direction choice with its ties,
// the border columns and the special first and last lines.
#include <gtest/gtest.h>

#include <vector>

#include "deint_pictures.h"
#include "deinterlace/kead_rows.h"

namespace {

using namespace deinttest;

constexpr uint32_t kPortable = 0, kAll = 0xFFFFFFFFu;

// Output A with bit 0 set: A's own field is the even lines, pf the previous
// frame's line and nf the current frame's line at a missing position.
TEST(Kead, WeightFollowsTemporalChange) {
  constexpr int kW = 64, kH = 8, kC = 20, kY = 3;
  struct Case {
    int gap_left, gap_right;  // |pf - nf| at columns c - 2 and c + 2
    int expect;
  } cases[] = {
      {0, 0, 109},     // D = 0: weight 160 (5/8 towards the spatial value)
      {17, 18, 109},   // D = 35
      {18, 18, 108},   // D = 36: weight 168
      {20, 20, 105},   // D = 40: weight 200
      {23, 23, 101},   // D = 46: weight 248
      {23, 24, 100},   // D = 47: the spatial value
      {60, 60, 100},
  };
  for (uint32_t mask : {kPortable, kAll})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "mask " << mask << " gaps " << c.gap_left << "," << c.gap_right);
      // up = 80, dn = 120: every direction sees the same difference, so
      // d = 0 and Sp = 100; T = 124 lies within 5 of the range and stays.
      Picture prev(kY800, kW, kH), cur(kY800, kW, kH), a(kY800, kW, kH);
      cur.Fill([](int, int, int y) { return static_cast<uint8_t>(y == kY - 1 ? 80 : y == kY + 1 ? 120 : 124); });
      prev.FillValue(124);
      cur.at(0, kC - 2, kY) = static_cast<uint8_t>(124 - c.gap_left);
      cur.at(0, kC + 2, kY) = static_cast<uint8_t>(124 - c.gap_right);
      Instance i(Kdeint_CreateEx(8, kW, kH, kY800, mask, nullptr, 0));
      DeintFrameRecord r = Record(&a, nullptr, &prev, &cur, nullptr, DEINT_TOP_FIELD_FIRST);
      ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
      EXPECT_EQ(a.at(0, kC, kY), c.expect);
    }
}

TEST(Kead, TemporalValueIsClampedNearTheNeighbours) {
  // up = dn = 100, still picture at 200: T = 200 is clamped to 105, then
  // pulled 5/8 of the way to the spatial 100: 105 + ((160 * -5 + 128) >> 8) = 102.
  Picture prev(kY800, 16, 6), cur(kY800, 16, 6), a(kY800, 16, 6);
  cur.Fill([](int, int, int y) { return static_cast<uint8_t>(y & 1 ? 200 : 100); });
  prev.Fill([](int, int, int y) { return static_cast<uint8_t>(y & 1 ? 200 : 100); });
  Instance i(Kdeint_Create(8, 16, 6, kY800, nullptr, 0));
  DeintFrameRecord r = Record(&a, nullptr, &prev, &cur, nullptr, DEINT_TOP_FIELD_FIRST);
  ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
  EXPECT_EQ(a.at(0, 8, 3), 102);
}

// The direction kernel on its own: window sums written straight into the
// difference rows; up[x] = 4x and dn = 0 make Sp = 2 (c + d) tell the
// direction, and a large temporal change makes the output Sp.
struct DirectionCase {
  const char* what;
  int s[5];  // window sums S-2, S-1, S0, S+1, S+2
  int column;
  int expect_d;
};

TEST(KeadRows, DirectionChoiceAndTies) {
  const DirectionCase cases[] = {
      {"flat", {0, 0, 0, 0, 0}, 20, 0},
      {"margin of 9 keeps vertical", {765, 291, 300, 291, 765}, 20, 0},
      {"one below the margin", {765, 291, 300, 290, 765}, 20, 1},
      {"S+1 equal to S-1 picks the negative side", {765, 150, 300, 150, 765}, 20, -1},
      {"S+2 equal to S+1 picks +2", {765, 200, 300, 150, 150}, 20, 2},
      {"S-2 equal to S-1 picks -1", {150, 150, 300, 200, 765}, 20, -1},
      {"S-2 below S-1 picks -2", {100, 150, 300, 200, 765}, 20, -2},
      {"column 2 is always vertical", {0, 0, 765, 0, 0}, 2, 0},
      {"column 3 is not", {0, 0, 765, 765, 765}, 3, -1},
  };
  constexpr int kW = 64;
  for (int simd = 0; simd < 2; ++simd)
    for (const DirectionCase& c : cases) {
      SCOPED_TRACE(testing::Message() << (simd ? "sse2 " : "c ") << c.what);
      std::vector<uint8_t> up(kW), dn(kW, 0), pf(kW, 0), nf(kW, 255), out(kW, 0);
      for (int x = 0; x < kW; ++x) up[x] = static_cast<uint8_t>(4 * x);
      std::vector<uint8_t> rows[5];
      std::vector<uint8_t> spatial(kW);
      kdeint::KeadRows r;
      r.spatial = spatial.data();
      for (int d = 0; d < 5; ++d) {
        rows[d].assign(kW, 0);
        const int third = c.s[d] / 3;
        rows[d][c.column - 1] = static_cast<uint8_t>(third);
        rows[d][c.column] = static_cast<uint8_t>(third);
        rows[d][c.column + 1] = static_cast<uint8_t>(c.s[d] - 2 * third);
        r.diff[d] = rows[d].data();
      }
      (simd ? kdeint::KeadInterpRow_SSE2 : kdeint::KeadInterpRow_C)(out.data(), up.data(), dn.data(),
                                                                    pf.data(), nf.data(), r, kW);
      EXPECT_EQ(out[c.column], 2 * (c.column + c.expect_d));
    }
}

Picture RandomPicture(uint32_t fourcc, int w, int h, unsigned seed) {
  Picture p(fourcc, w, h);
  p.FillRandom(seed);
  return p;
}

TEST(Kead, BorderColumnsAreTheVerticalAverage) {
  constexpr int kW = 64, kH = 10;
  const Picture prev = RandomPicture(kY800, kW, kH, 1), cur = RandomPicture(kY800, kW, kH, 2);
  for (uint32_t mask : {kPortable, kAll}) {
    Picture a(kY800, kW, kH);
    Instance i(Kdeint_CreateEx(8, kW, kH, kY800, mask, nullptr, 0));
    DeintFrameRecord r = Record(&a, nullptr, &prev, &cur, nullptr, DEINT_TOP_FIELD_FIRST);
    ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
    for (int y = 1; y < kH - 1; y += 2)
      for (int x : {0, 1, kW - 2, kW - 1})
        EXPECT_EQ(a.at(0, x, y), (cur.at(0, x, y - 1) + cur.at(0, x, y + 1) + 1) >> 1) << x << "," << y;
  }
}

// The missing lines without an own line on one side come from the field on
// that side in time: line 0 from the field before, the last line from the
// field after.
TEST(Kead, FirstAndLastMissingLines) {
  struct Case {
    const char* what;
    int height;
    int output;  // 0 = A, 1 = B
    uint32_t flags;
    int line;
    int from;  // 0 prev, 1 cur, 2 next
  } cases[] = {
      {"A, own odd: line 0 from prev", 8, 0, 0, 0, 0},
      {"A, own even: last line from cur", 8, 0, 1, 7, 1},
      {"B, own odd: line 0 from cur", 8, 1, 1, 0, 1},
      {"B, own even: last line from next", 8, 1, 0, 7, 2},
      {"odd height, own odd: last line from the field after", 7, 0, 0, 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture pics[3] = {RandomPicture(kY800, 16, c.height, 3), RandomPicture(kY800, 16, c.height, 4),
                             RandomPicture(kY800, 16, c.height, 5)};
    Picture out(kY800, 16, c.height);
    Instance i(Kdeint_Create(8, 16, c.height, kY800, nullptr, 0));
    DeintFrameRecord r = Record(c.output ? nullptr : &out, c.output ? &out : nullptr, &pics[0], &pics[1],
                                &pics[2], c.flags);
    ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
    for (int x = 0; x < 16; ++x) ASSERT_EQ(out.at(0, x, c.line), pics[c.from].at(0, x, c.line)) << x;
    EXPECT_TRUE(out.SentinelsIntact());
  }
}

TEST(Kead, EveryLineIsWrittenOnSmallPlanes) {
  for (int h : {2, 3, 5})
    for (uint32_t flags : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << "height " << h << " flags " << flags);
      Picture prev(kY800, 8, h), cur(kY800, 8, h), out(kY800, 8, h);
      prev.FillValue(10);
      cur.FillValue(20);
      Instance i(Kdeint_Create(8, 8, h, kY800, nullptr, 0));
      DeintFrameRecord r = Record(&out, nullptr, &prev, &cur, nullptr, flags);
      ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
      for (int y = 0; y < h; ++y) EXPECT_NE(out.at(0, 4, y), Picture::kSentinel) << y;
    }
}

// Missing neighbour frames, chroma planes and planes too narrow for the
// direction search all take the line average.
TEST(Kead, FallsBackToBob) {
  struct Case {
    const char* what;
    uint32_t fourcc;
    int w;
    bool prev, next;
    int output;
    bool luma_too;
  } cases[] = {
      {"A without prev", kYV12, 64, false, true, 0, true},
      {"B without next", kNV12, 64, true, false, 1, true},
      {"narrow Y800", kY800, 3, true, true, 0, true},
      {"chroma with neighbours", kYV12, 64, true, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture prev = RandomPicture(c.fourcc, c.w, 8, 6), cur = RandomPicture(c.fourcc, c.w, 8, 7),
                  next = RandomPicture(c.fourcc, c.w, 8, 8);
    Picture out(c.fourcc, c.w, 8), bob(c.fourcc, c.w, 8);
    for (int32_t m : {8, 3}) {
      Picture* o = m == 3 ? &bob : &out;
      Instance i(Kdeint_Create(m, c.w, 8, c.fourcc, nullptr, 0));
      DeintFrameRecord r = Record(c.output ? nullptr : o, c.output ? o : nullptr, c.prev ? &prev : nullptr,
                                  &cur, c.next ? &next : nullptr, 1);
      ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
    }
    for (int p = c.luma_too ? 0 : 1; p < out.planes(); ++p)
      for (int y = 0; y < out.Rows(p); ++y)
        for (int x = 0; x < out.Columns(p); ++x) ASSERT_EQ(out.at(p, x, y), bob.at(p, x, y)) << p;
  }
}

}  // namespace
