// Comb-detecting method. Output B with bit 0 set is used for the comb cases:
// its own field is the odd lines and its woven frame is the current frame.
#include <gtest/gtest.h>

#include <vector>

#include "deint_pictures.h"

namespace {

using namespace deinttest;

constexpr int kW = 32, kH = 8;

// An empty create_options is passed as null with count 0, and an empty call_options leaves the
// record as Record() built it. A mask of 0 selects the portable code.
struct Options {
  std::vector<int32_t> create_options;
  std::vector<int32_t> call_options;
  uint32_t mask = 0xFFFFFFFFu;
};

// Asks for output B alone, with no previous or next frame. The checks are EXPECT_ because gtest's
// ASSERT_ macros need a function returning void.
Picture RunB(const Picture& cur, const Options& run = {}) {
  Instance i(Kdeint_CreateEx(6, kW, kH, kYV12, run.mask,
                             run.create_options.empty() ? nullptr : run.create_options.data(),
                             static_cast<int32_t>(run.create_options.size())));
  EXPECT_NE(i.c, nullptr);
  Picture b(kYV12, kW, kH);
  DeintFrameRecord r = Record(nullptr, &b, nullptr, &cur, nullptr, DEINT_TOP_FIELD_FIRST);
  if (!run.call_options.empty()) {
    // The record borrows the vector's storage, so `run` must stay alive until Kdeint_Process
    // returns.
    r.options = run.call_options.data();
    r.option_count = static_cast<int32_t>(run.call_options.size());
  }
  EXPECT_EQ(Kdeint_Process(i.c, &r), 0);
  return b;
}

// Grey 100 with bright pixels on own line 3: a pair inside one group of 8
// (columns 4, 5), a single one (10) and a pair across groups (15, 16).
Picture Stripes() {
  Picture p(kYV12, kW, kH);
  p.FillValue(100);
  for (int x : {4, 5, 10, 15, 16}) p.at(0, x, 3) = 200;
  for (int x : {4, 5}) p.at(1, x, 1) = 200;
  return p;
}

TEST(Kavideo, StillPictureStaysUnchanged) {
  Picture prev(kYV12, kW, kH), cur(kYV12, kW, kH), a(kYV12, kW, kH), b(kYV12, kW, kH);
  // The ramp is linear down each column, so averaging would also return the original value: at
  // luma x = 0, y = 3 it gives (4 + 8 + 1) >> 1 = 6.
  cur.Fill([](int p, int x, int y) { return static_cast<uint8_t>(p * 40 + x * 3 + y * 2); });
  prev.Fill([](int p, int x, int y) { return static_cast<uint8_t>(p * 40 + x * 3 + y * 2); });
  Instance i(Kdeint_Create(6, kW, kH, kYV12, nullptr, 0));
  DeintFrameRecord r = Record(&a, &b, &prev, &cur, nullptr, DEINT_TOP_FIELD_FIRST);
  ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
  EXPECT_TRUE(a.SameAs(cur));
  EXPECT_TRUE(b.SameAs(cur));
  EXPECT_TRUE(a.SentinelsIntact() && b.SentinelsIntact());
}

TEST(Kavideo, CombedPixelsNeedACombedNeighbourInTheirGroup) {
  for (uint32_t mask : {0u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(mask);
    Options run;
    run.mask = mask;
    const Picture b = RunB(Stripes(), run);
    // A combed pixel becomes the rounded average of the lines above and below, here (100 + 100 +
    // 1) >> 1 = 100. Column 10 differs from its neighbours by the same 100, so only the group rule
    // keeps it at 200.
    EXPECT_EQ(b.at(0, 4, 3), 100);
    EXPECT_EQ(b.at(0, 5, 3), 100);
    EXPECT_EQ(b.at(0, 10, 3), 200);  // isolated
    EXPECT_EQ(b.at(0, 15, 3), 200);  // neighbours in different groups
    EXPECT_EQ(b.at(0, 16, 3), 200);
    EXPECT_EQ(b.at(1, 4, 1), 100);
  }
}

TEST(Kavideo, ViewOnePaintsCombedLumaBlack) {
  Options run;
  // Option 0 is the comb threshold and option 1 the view.
  run.create_options = {5, 1};
  const Picture b = RunB(Stripes(), run);
  EXPECT_EQ(b.at(0, 4, 3), 0);
  EXPECT_EQ(b.at(0, 10, 3), 200);
  EXPECT_EQ(b.at(1, 4, 1), 100);  // chroma keeps the average
}

TEST(Kavideo, ThresholdZeroAveragesEveryInnerOwnPixel) {
  Picture cur(kYV12, kW, kH);
  cur.FillRandom(11);
  struct Case {
    const char* what;
    // The per-call case gives no options at creation, so its zero threshold has to come from the
    // record.
    Options run;
  } cases[] = {{"create option 0", {{0}, {}}},
               {"create option -4 clamps to 0", {{-4}, {}}},
               {"per-call options", {{}, {0, 0}}},
               {"portable", {{0}, {}, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture b = RunB(cur, c.run);
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < b.Rows(p); ++y)
        for (int x = 0; x < b.Columns(p); ++x) {
          // The last line has nothing below it and is kept; even lines come from the current
          // frame, so they stay equal to cur.
          const bool inner_own = (y & 1) && y + 1 < b.Rows(p);
          const int expect = inner_own ? (cur.at(p, x, y - 1) + cur.at(p, x, y + 1) + 1) >> 1 : cur.at(p, x, y);
          ASSERT_EQ(b.at(p, x, y), expect) << p << " " << x << "," << y;
        }
  }
}

TEST(Kavideo, HighThresholdClampsTo255AndCombsNothing) {
  Picture cur(kYV12, kW, kH);
  // Own and other lines differ by 255, the largest difference a byte allows: threshold 255 leaves
  // the picture alone, 254 still combs it.
  cur.Fill([](int, int, int y) { return static_cast<uint8_t>(y & 1 ? 255 : 0); });
  Options run;
  run.create_options = {300};
  EXPECT_TRUE(RunB(cur, run).SameAs(cur));
  run.create_options = {254};
  EXPECT_FALSE(RunB(cur, run).SameAs(cur));
}

TEST(Kavideo, OutputAWithoutPreviousIsBob) {
  for (uint32_t fourcc : {kYV12, kNV12}) {
    Picture cur(fourcc, kW, kH), a(fourcc, kW, kH), bob(fourcc, kW, kH);
    cur.FillRandom(12);
    // Method 3 supplies the reference picture from the same input and flags.
    for (int32_t m : {6, 3}) {
      Instance i(Kdeint_Create(m, kW, kH, fourcc, nullptr, 0));
      DeintFrameRecord r = Record(m == 3 ? &bob : &a, nullptr, nullptr, &cur, nullptr, 0);
      ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
    }
    EXPECT_TRUE(a.SameAs(bob)) << fourcc;
  }
}

TEST(Kavideo, HasFieldKeepsOwnLinesAndWeavesTheOthers) {
  Picture prev(kYV12, kW, kH), cur(kYV12, kW, kH), a(kYV12, kW, kH);
  prev.FillRandom(13);
  cur.FillRandom(14);
  Instance i(Kdeint_Create(6, kW, kH, kYV12, nullptr, 0));
  // With DEINT_A_HAS_FIELD the own even lines are not written and still hold the sentinel, so the
  // caller must have filled them already.
  DeintFrameRecord r = Record(&a, nullptr, &prev, &cur, nullptr, DEINT_TOP_FIELD_FIRST | DEINT_A_HAS_FIELD);
  ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < a.Rows(p); ++y)
      for (int x = 0; x < a.Columns(p); ++x)
        ASSERT_EQ(a.at(p, x, y), (y & 1) ? prev.at(p, x, y) : Picture::kSentinel) << p << "," << y;
}

// Each chroma plane is combed on its own: chroma 2's last own line has no
// other-field line below it and is kept, not compared with chroma 1.
TEST(Kavideo, ChromaPlanesDoNotMeet) {
  Picture cur(kYV12, kW, kH);
  cur.FillValue(100);
  // The whole line is bright, so column 6 has bright neighbours in its group and is not kept for
  // being isolated. Averaging with lines of 100 would turn it into 100.
  for (int x = 0; x < kW / 2; ++x) cur.at(2, x, 3) = 200;
  Options run;
  run.create_options = {0};
  EXPECT_EQ(RunB(cur, run).at(2, 6, 3), 200);
}

// 'NV12' goes through the same planar work frames: its result equals the
// 'YV12' result on the same samples.
TEST(Kavideo, Nv12MatchesYv12) {
  Picture yprev(kYV12, kW, kH), ycur(kYV12, kW, kH);
  yprev.FillRandom(15);
  ycur = Stripes();
  // This adds a pair darker than its surroundings, inside the group of columns 16 to 23.
  ycur.at(0, 20, 5) = 0;
  ycur.at(0, 21, 5) = 0;
  Picture nprev(kNV12, kW, kH), ncur(kNV12, kW, kH);
  auto interleave = [](const Picture& y, Picture& n) {
    n.Fill([&](int p, int x, int row) {
      // For 'NV12' x counts bytes: even ones take chroma 1, odd ones chroma 2, so byte 9 is column
      // 4 of chroma 2.
      return p == 0 ? y.at(0, x, row) : y.at((x & 1) ? 2 : 1, x / 2, row);
    });
  };
  interleave(yprev, nprev);
  interleave(ycur, ncur);
  // The flag swaps which lines are own, so both parities go through each output.
  for (uint32_t flags : {0u, 1u}) {
    Picture ya(kYV12, kW, kH), yb(kYV12, kW, kH), na(kNV12, kW, kH), nb(kNV12, kW, kH), expect(kNV12, kW, kH);
    Instance yi(Kdeint_Create(6, kW, kH, kYV12, nullptr, 0)), ni(Kdeint_Create(6, kW, kH, kNV12, nullptr, 0));
    DeintFrameRecord r = Record(&ya, &yb, &yprev, &ycur, nullptr, flags);
    ASSERT_EQ(Kdeint_Process(yi.c, &r), 0);
    r = Record(&na, &nb, &nprev, &ncur, nullptr, flags);
    ASSERT_EQ(Kdeint_Process(ni.c, &r), 0);
    interleave(ya, expect);
    EXPECT_TRUE(na.SameAs(expect)) << flags;
    interleave(yb, expect);
    EXPECT_TRUE(nb.SameAs(expect)) << flags;
  }
}

}  // namespace
