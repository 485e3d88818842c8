// Motion estimation of a loaded pair: vector fields, mode flags and the
// fallback decision on pictures whose motion is known, the median predictor,
// the search bounds, and that the second pass takes neighbours from the grid.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "mcihq/mcihq_motion.h"
#include "mcihq_pictures.h"
#include "mcihq_tables.h"

namespace {

using namespace mcihqtest;

TEST(MciHqMotion, MedianVector) {
  struct Case {
    std::vector<MciHqVector> v;
    MciHqVector want;
  } const cases[] = {
      {{}, {0, 0}},
      {{{3, -4}}, {3, -4}},
      {{{1, 5}, {3, -1}}, {2, 2}},
      {{{-3, 0}, {0, 1}}, {-2, 0}},  // the halving shift rounds towards minus infinity
      {{{9, 1}, {-2, 7}, {4, -5}}, {4, 1}},
      {{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8},
        {9, 9}, {10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14}, {15, 15}, {-100, -100}},
       {8, 8}},  // only the first 15 count
  };
  for (const Case& k : cases) {
    const MciHqVector m = MciHqMedianVector(k.v.data(), static_cast<int32_t>(k.v.size()));
    EXPECT_EQ(m.dx, k.want.dx) << k.v.size();
    EXPECT_EQ(m.dy, k.want.dy) << k.v.size();
  }
}

struct Estimate {
  MciHqContext* c;
  Estimate(uint32_t fourcc, int w, int h, int sx, int sy, bool flat = false, uint32_t mask = 0xFFFFFFFFu) {
    Picture earlier(fourcc, w, h), later(fourcc, w, h), out(fourcc, w, h);
    Draw(earlier, 0, 0, flat);
    Draw(later, sx, sy, flat);
    c = MciHq_Create(w, h, earlier.stride, mask, fourcc);
    if (c) Process(c, out, 1, 2, earlier, later, 0);
  }
  ~Estimate() { MciHq_Destroy(c); }
  bool Interior(int b) const {
    const int bx = b % c->bw, by = b / c->bw;
    return bx > 1 && by > 1 && bx < c->bw - 2 && by < c->bh - 2;
  }
};

TEST(MciHqMotion, KnownMotionGivesItsVectorsAndFallback) {
  struct Case {
    int sx, sy;           // the later frame is the earlier one moved by this many samples
    bool flat, fallback;
  } const cases[] = {
      {0, 0, false, false},  // identical: zero vectors, all accepted
      {1, 0, false, false},  // small pan: good vectors, interpolated
      {0, -1, false, false},
      {3, 1, false, true},   // 1.5 pixels or more everywhere: none good, fall back
      {0, 0, true, true},    // flat: nothing searched, good = bad = 0
  };
  for (uint32_t fourcc : {kYV12, kNV12})
    for (const Case& k : cases) {
      SCOPED_TRACE("pan " + std::to_string(k.sx) + "," + std::to_string(k.sy) + (k.flat ? " flat" : "") +
                   " fourcc " + std::to_string(fourcc));
      Estimate e(fourcc, 96, 80, k.sx, k.sy, k.flat);
      ASSERT_NE(e.c, nullptr);
      EXPECT_EQ(e.c->fallback, k.fallback ? 1 : 0);
      for (int b = 0; b < e.c->bw * e.c->bh; ++b) {
        if (k.flat) {
          EXPECT_EQ(e.c->modeFlags[b], kMciHqEarlierFlat | kMciHqLaterFlat) << b;
          continue;
        }
        if (!e.Interior(b)) continue;
        // Half-pel units; the later window came from the earlier one moved back.
        EXPECT_EQ(e.c->fieldLaterToEarlier[b].dx, -2 * k.sx) << b;
        EXPECT_EQ(e.c->fieldLaterToEarlier[b].dy, -2 * k.sy) << b;
        EXPECT_EQ(e.c->fieldEarlierToLater[b].dx, 2 * k.sx) << b;
        EXPECT_EQ(e.c->fieldEarlierToLater[b].dy, 2 * k.sy) << b;
        EXPECT_EQ(e.c->modeFlags[b], kMciHqEarlierAccepted | kMciHqLaterAccepted) << b;
      }
    }
}

TEST(MciHqMotion, SameFieldsUnderEveryMaskAndOnEveryRun) {
  Estimate ref(kYV12, 72, 56, 2, -1, false, 0);
  ASSERT_NE(ref.c, nullptr);
  const size_t blocks = static_cast<size_t>(ref.c->bw) * ref.c->bh;
  for (uint32_t mask : Masks()) {
    SCOPED_TRACE(MaskName(mask));
    Estimate e(kYV12, 72, 56, 2, -1, false, mask);
    ASSERT_NE(e.c, nullptr);
    EXPECT_EQ(e.c->fallback, ref.c->fallback);
    EXPECT_EQ(memcmp(e.c->fieldLaterToEarlier, ref.c->fieldLaterToEarlier, blocks * sizeof(MciHqVector)), 0);
    EXPECT_EQ(memcmp(e.c->fieldEarlierToLater, ref.c->fieldEarlierToLater, blocks * sizeof(MciHqVector)), 0);
    EXPECT_EQ(memcmp(e.c->modeFlags, ref.c->modeFlags, blocks * sizeof(int32_t)), 0);
  }
}

// One block (a 16x16 picture): `ones` samples of 1 in a window of 0 give an
// activity of exactly `ones`; 100 is flat, 101 is searched.
TEST(MciHqMotion, ActivityOf100IsFlat) {
  for (int ones : {100, 101}) {
    Picture f(kYV12, 16, 16), out(kYV12, 16, 16);
    kacheck::Rng rng(1);
    f.u.Fill(kacheck::Pattern::kZero, rng);
    f.v.Fill(kacheck::Pattern::kZero, rng);
    for (int i = 0; i < 256; ++i) f.y.row(i / 16)[i % 16] = i < ones ? 1 : 0;
    MciHqContext* c = MciHq_Create(16, 16, f.stride, 0xFFFFFFFFu, kYV12);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->bw * c->bh, 1);
    EXPECT_EQ(c->cost.activity(f.Y(), f.stride), ones);
    Process(c, out, 1, 2, f, f, 0);
    EXPECT_EQ(c->modeFlags[0], ones == 100 ? kMciHqEarlierFlat | kMciHqLaterFlat : kMciHqEarlierAccepted | kMciHqLaterAccepted);
    EXPECT_EQ(c->fallback, ones == 100 ? 1 : 0);
    MciHq_Destroy(c);
  }
}

int g_sad_calls = 0;
int32_t CountingSad(const uint8_t*, const uint8_t*, int32_t) { return ++g_sad_calls, 0; }
int32_t ZeroChromaSad(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t) { return 0; }

// Vectors outside the inclusive bounds are never priced.
TEST(MciHqMotion, TestVectorKeepsToItsBounds) {
  MciHqSearchState s = {};
  static uint8_t plane[64];
  s.refY = s.blockY = s.refU = s.blockU = plane;
  s.minX = -32, s.maxX = 20, s.minY = -48, s.maxY = 6;
  for (int i = 0; i < 4; ++i) s.sadLuma[i] = CountingSad, s.sadChroma[i] = ZeroChromaSad;
  struct Case {
    int x, y;
    bool tested;
  } const cases[] = {{-32, -48, true}, {20, 6, true}, {-33, 0, false}, {21, 0, false}, {0, -49, false}, {0, 7, false}};
  for (const Case& k : cases) {
    g_sad_calls = 0;
    s.bestCost = 0x1000000;
    MciHqTestVector(k.x, k.y, &s, 0);
    EXPECT_EQ(g_sad_calls, k.tested ? 1 : 0) << k.x << "," << k.y;
  }
}

// The block at the end of a row has no right or lower-right neighbour: the
// blocks that follow it in memory start the next rows and must not count.
TEST(MciHqMotion, RecheckTakesNeighboursFromTheGrid) {
  const int w = 48, h = 48;  // 5 x 5 blocks
  Picture earlier(kYV12, w, h), later(kYV12, w, h), out(kYV12, w, h);
  earlier.Fill(3);
  // The later frame is the earlier one moved 8 samples right: a vector no
  // descent from (0, 0) reaches in noise.
  later.Fill(4);
  for (int y = 0; y < h; ++y)
    for (int x = 8; x < w; ++x) later.y.row(y)[x] = earlier.y.row(y)[x - 8];
  MciHqContext* c = MciHq_Create(w, h, earlier.stride, 0xFFFFFFFFu, kYV12);
  ASSERT_NE(c, nullptr);
  Process(c, out, 1, 2, earlier, later, 0);
  const int bw = c->bw, bx = bw - 1, by = 1, b = by * bw + bx;
  for (int i = 0; i < bw * c->bh; ++i) c->modeFlags[i] = 0, c->fieldLaterToEarlier[i] = {0, 0};
  for (int wrapped : {b + 1, b + bw + 1}) {
    c->modeFlags[wrapped] = kMciHqLaterAccepted;
    c->fieldLaterToEarlier[wrapped] = {-16, 0};
  }
  MciHqSearchState s = {};
  s.P = c->P, s.Cp = c->Cp, s.step = c->step;
  for (int i = 0; i < 4; ++i) s.sadLuma[i] = c->cost.sadLuma[i], s.sadChroma[i] = c->cost.sadChroma[i];
  MciHqRecheckBlock(c, 1, bx, by, b, &s);
  MciHqEmms();
  EXPECT_NE(c->fieldLaterToEarlier[b].dx, -16);
  // The same vector from the left neighbour is taken.
  c->fieldLaterToEarlier[b] = {0, 0};
  c->modeFlags[b - 1] = kMciHqLaterAccepted;
  c->fieldLaterToEarlier[b - 1] = {-16, 0};
  MciHqRecheckBlock(c, 1, bx, by, b, &s);
  MciHqEmms();
  EXPECT_EQ(c->fieldLaterToEarlier[b].dx, -16);
  EXPECT_EQ(c->fieldLaterToEarlier[b].dy, 0);
  MciHq_Destroy(c);
}

}  // namespace

namespace {

int32_t g_activity = 0, g_sad = 0;
int32_t FixedActivity(const uint8_t*, int32_t) { return g_activity; }
int32_t FixedSad(const uint8_t*, const uint8_t*, int32_t) { return g_sad; }
int32_t NoChromaSad(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t) { return 0; }

// With every window of activity A and every vector of luma SAD S, the zero
// vector wins each search at cost S: the first pass accepts below A + 2000,
// the second below 5000, and the pair falls back unless good > bad.
TEST(MciHqMotion, AcceptanceThresholdsOfBothPasses) {
  struct Case {
    int32_t activity, sad;
    int32_t flags;
    bool fallback;
  } const cases[] = {
      {100, 0, kMciHqEarlierFlat | kMciHqLaterFlat, true},
      {500, 2499, kMciHqEarlierAccepted | kMciHqLaterAccepted, false},
      {500, 2500, kMciHqEarlierRejected | kMciHqLaterRejected, true},
      {4000, 4999, kMciHqEarlierAccepted | kMciHqLaterAccepted, false},
      {4000, 5000, kMciHqEarlierRejected | kMciHqLaterRejected, false},  // accepted first, rejected second
      {101, 2100, kMciHqEarlierAccepted | kMciHqLaterAccepted, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("activity " + std::to_string(k.activity) + " sad " + std::to_string(k.sad));
    Picture f(kYV12, 32, 32), out(kYV12, 32, 32);
    f.Fill(1);
    MciHqContext* c = MciHq_Create(32, 32, f.stride, 0, kYV12);
    ASSERT_NE(c, nullptr);
    c->cost.activity = FixedActivity;
    for (int i = 0; i < 4; ++i) c->cost.sadLuma[i] = FixedSad, c->cost.sadChroma[i] = NoChromaSad;
    g_activity = k.activity;
    g_sad = k.sad;
    Process(c, out, 1, 2, f, f, 0);
    EXPECT_EQ(c->fallback, k.fallback ? 1 : 0);
    for (int b = 0; b < c->bw * c->bh; ++b) {
      EXPECT_EQ(c->modeFlags[b], k.flags) << b;
      EXPECT_EQ(c->fieldLaterToEarlier[b].dx, 0);
      EXPECT_EQ(c->fieldEarlierToLater[b].dy, 0);
    }
    MciHq_Destroy(c);
  }
}

}  // namespace
