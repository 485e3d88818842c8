// Weave, blend and bob on a small grey picture with one value per line parity:
// current 40 / 80 (even / odd lines), previous 0 / 20, next 120 / 160.
#include <gtest/gtest.h>

#include <vector>

#include "deint_pictures.h"

namespace {

using namespace deinttest;

constexpr int kW = 16, kH = 8;
// Negative, so it can't collide with a byte value.
constexpr int kUntouched = -1;  // the line must keep the sentinel

Picture Parity(uint8_t even, uint8_t odd, uint32_t fourcc = kY800) {
  Picture p(fourcc, kW, kH);
  p.Fill([&](int, int, int y) { return (y & 1) ? odd : even; });
  return p;
}

// Reduces the first plane to one number per line. A line with mixed values gives an empty list,
// which can't equal the eight values a checked case expects. A pixel equal to the sentinel reads
// as untouched, so expected values must avoid that byte.
std::vector<int> Lines(const Picture& p) {
  std::vector<int> v;
  for (int y = 0; y < kH; ++y) {
    const uint8_t first = p.at(0, 0, y);
    for (int x = 0; x < kW; ++x)
      if (p.at(0, x, y) != first) return {};  // not one value per line
    v.push_back(first == Picture::kSentinel ? kUntouched : first);
  }
  return v;
}

// One call and its result. Bit 0 of flags means the top field, the even lines, comes first.
struct Case {
  const char* what;
  int32_t method;
  uint32_t flags;
  bool with_prev, with_next;
  std::vector<int> a, b;  // expected lines; empty = output not checked
};

const int U = kUntouched;

const Case kCases[] = {
    {"weave tff", 1, 1, true, true, {40, 20, 40, 20, 40, 20, 40, 20}, {40, 80, 40, 80, 40, 80, 40, 80}},
    {"weave bff", 1, 0, true, true, {0, 80, 0, 80, 0, 80, 0, 80}, {40, 80, 40, 80, 40, 80, 40, 80}},
    {"weave no prev", 1, 1, false, true, {40, 80, 40, 80, 40, 80, 40, 80}, {}},
    {"weave A has field", 1, 1 | DEINT_A_HAS_FIELD, true, true, {U, 20, U, 20, U, 20, U, 20}, {}},
    {"weave B has field", 1, 1 | DEINT_B_HAS_FIELD, true, true, {}, {40, U, 40, U, 40, U, 40, U}},
    {"blend tff", 2, 1, true, true, {40, 60, 60, 60, 60, 60, 60, 80}, {40, 100, 100, 100, 100, 100, 100, 160}},
    {"blend bff", 2, 0, true, true, {40, 60, 60, 60, 60, 60, 60, 80}, {120, 100, 100, 100, 100, 100, 100, 80}},
    {"blend no next", 2, 1, true, false, {40, 60, 60, 60, 60, 60, 60, 80}, {40, 60, 60, 60, 60, 60, 60, 80}},
    {"blend B has field", 2, 1 | DEINT_B_HAS_FIELD, true, true, {}, {40, U, 100, U, 100, U, 100, U}},
    {"blend A has field", 2, 1 | DEINT_A_HAS_FIELD, true, true, {U, 60, U, 60, U, 60, U, 80}, {}},
    {"bob tff", 3, 1, true, true, {40, 40, 40, 40, 40, 40, 40, 40}, {80, 80, 80, 80, 80, 80, 80, 80}},
    {"bob bff", 3, 0, false, false, {80, 80, 80, 80, 80, 80, 80, 80}, {40, 40, 40, 40, 40, 40, 40, 40}},
    {"bob A has field", 3, 1 | DEINT_A_HAS_FIELD, true, true, {U, 40, U, 40, U, 40, U, 40}, {}},
    {"bob B has field", 3, 0 | DEINT_B_HAS_FIELD, true, true, {}, {U, 40, U, 40, U, 40, U, 40}},
};

TEST(SpatialMethods, LineValues) {
  const Picture prev = Parity(0, 20), cur = Parity(40, 80), next = Parity(120, 160);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Instance i(Kdeint_Create(c.method, kW, kH, kY800, nullptr, 0));
    ASSERT_NE(i.c, nullptr);
    Picture a(kY800, kW, kH), b(kY800, kW, kH);
    DeintFrameRecord r = Record(&a, &b, c.with_prev ? &prev : nullptr, &cur,
                                c.with_next ? &next : nullptr, c.flags);
    ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
    // An empty list skips the comparison here; the sentinel check below still covers both outputs.
    if (!c.a.empty()) {
      EXPECT_EQ(Lines(a), c.a);
    }
    if (!c.b.empty()) {
      EXPECT_EQ(Lines(b), c.b);
    }
    EXPECT_TRUE(a.SentinelsIntact() && b.SentinelsIntact());
  }
}

TEST(SpatialMethods, MissingOutputIsSkipped) {
  const Picture cur = Parity(40, 80);
  const struct {
    int32_t method;
    int line1;
  } cases[] = {{1, 80}, {2, 60}, {3, 80}};
  for (const auto& c : cases) {
    Instance i(Kdeint_Create(c.method, kW, kH, kY800, nullptr, 0));
    Picture b(kY800, kW, kH);
    DeintFrameRecord r = Record(nullptr, &b, nullptr, &cur, nullptr, 1);
    ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
    EXPECT_EQ(b.at(0, 0, 1), c.line1) << c.method;
  }
}

// Chroma follows the plane rules: 'YV12' chroma at half width, 'NV12'
// chroma one plane of width bytes; both at half height.
TEST(SpatialMethods, ChromaPlanesFollowTheGeometry) {
  for (uint32_t fourcc : {kYV12, kNV12}) {
    SCOPED_TRACE(fourcc);
    Picture cur(fourcc, kW, kH), a(fourcc, kW, kH);
    // The plane, the line parity and the column each add their own share, so a mixed-up plane or a
    // shifted column changes the result. The largest sum stays below 256, so nothing wraps.
    cur.Fill([](int p, int x, int y) { return static_cast<uint8_t>(p * 60 + (y & 1) * 40 + x); });
    Instance i(Kdeint_Create(2, kW, kH, fourcc, nullptr, 0));
    DeintFrameRecord r = Record(&a, nullptr, nullptr, &cur, nullptr, 1);
    ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
    // Starts at 1 to leave out luma. Columns(p) is 8 for each 'YV12' chroma plane and 16 for the
    // single 'NV12' one.
    for (int p = 1; p < cur.planes(); ++p)
      for (int x = 0; x < cur.Columns(p); ++x) {
        EXPECT_EQ(a.at(p, x, 0), cur.at(p, x, 0));
        EXPECT_EQ(a.at(p, x, 1), p * 60 + 20 + x);  // (0 + 2 * 40 + 0 + 2) >> 2 above the base
        // The last line has no neighbour below, so blend copies it, as it does the first.
        EXPECT_EQ(a.at(p, x, cur.Rows(p) - 1), cur.at(p, x, cur.Rows(p) - 1));
      }
    EXPECT_TRUE(a.SentinelsIntact());
  }
}

}  // namespace

namespace {

// Output A with the top field first keeps the even lines and fills in the odd ones. The narrow and
// odd widths leave columns that don't fill a whole vector.
TEST(SpatialMethods, BobMissingLinesAreRoundedMeans) {
  for (int w : {1, 3, 13, 64}) {
    Picture cur(kY800, w, 6), a(kY800, w, 6);
    cur.FillRandom(w);
    Instance i(Kdeint_Create(3, w, 6, kY800, nullptr, 0));
    DeintFrameRecord r = Record(&a, nullptr, nullptr, &cur, nullptr, DEINT_TOP_FIELD_FIRST);
    ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
    for (int y = 1; y < 5; y += 2)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(a.at(0, x, y), (cur.at(0, x, y - 1) + cur.at(0, x, y + 1) + 1) >> 1) << w << " " << x;
    for (int x = 0; x < w; ++x) ASSERT_EQ(a.at(0, x, 5), cur.at(0, x, 4));
  }
}

}  // namespace
