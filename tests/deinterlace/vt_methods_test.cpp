// vtlin, vtmed and kpad point values. Output B is used where the woven frame
// should be the current frame itself (its missing lines are the current
// frame's first field), with bit 0 set so that B's own field is the odd lines.
#include <gtest/gtest.h>

#include <vector>

#include "deint_pictures.h"

namespace {

using namespace deinttest;

constexpr int kW = 16, kH = 16;

struct Point {
  int x, y, value;
};

// Runs `method` for output B on a grey picture of `base` with `lines` set
// per line and `pixels` set per pixel.
Picture RunB(int32_t method, uint8_t base, const std::vector<std::pair<int, uint8_t>>& lines,
             const std::vector<Point>& pixels, const std::vector<int32_t>& options = {}) {
  Picture cur(kY800, kW, kH), b(kY800, kW, kH);
  cur.FillValue(base);
  for (auto& l : lines)
    for (int x = 0; x < kW; ++x) cur.at(0, x, l.first) = l.second;
  for (const Point& p : pixels) cur.at(0, p.x, p.y) = static_cast<uint8_t>(p.value);
  Instance i(Kdeint_Create(method, kW, kH, kY800, nullptr, 0));
  EXPECT_NE(i.c, nullptr);
  DeintFrameRecord r = Record(nullptr, &b, nullptr, &cur, nullptr, DEINT_TOP_FIELD_FIRST);
  if (!options.empty()) {
    r.options = options.data();
    r.option_count = static_cast<int32_t>(options.size());
  }
  EXPECT_EQ(Kdeint_Process(i.c, &r), 0);
  return b;
}

TEST(Vtlin, PointValues) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, uint8_t>> lines;
    std::vector<Point> expect;  // x = 0 stands for the whole line
  } cases[] = {
      {"flat", {}, {{0, 0, 128}, {0, 8, 128}, {0, 14, 128}}},
      {"other-field line 8 bright", {{8, 228}}, {{0, 8, 183}, {0, 6, 101}, {0, 10, 101}, {0, 4, 128}}},
      {"own line 7 bright", {{7, 228}}, {{0, 6, 216}, {0, 4, 133}, {0, 10, 133}, {0, 8, 128}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture b = RunB(4, 128, c.lines, {});
    for (const Point& p : c.expect)
      for (int x = 0; x < kW; ++x) EXPECT_EQ(b.at(0, x, p.y), p.value) << "line " << p.y;
  }
  // Top of a plane whose own field is odd: 240/256 of line 1, 72/256 of line 0.
  const Picture top = RunB(4, 0, {{0, 100}, {1, 200}}, {});
  EXPECT_EQ(top.at(0, 5, 0), (240 * 200 + 72 * 100 + 128) >> 8);
}

TEST(Vtmed, MedianOfNeighboursAndTemporalPixel) {
  const Picture b = RunB(5, 0, {{3, 10}, {5, 200}}, {{0, 4, 90}, {1, 4, 250}, {2, 4, 0}});
  EXPECT_EQ(b.at(0, 0, 4), 90);
  EXPECT_EQ(b.at(0, 1, 4), 200);
  EXPECT_EQ(b.at(0, 2, 4), 10);
  EXPECT_EQ(b.at(0, 0, 3), 10);  // own lines copied
}

TEST(Kpad, TemporalPixelOrSpatialMean) {
  struct Case {
    const char* what;
    int above, below, t;
    std::vector<int32_t> options;
    int expect;
  } cases[] = {
      {"stands out", 100, 110, 140, {}, 105},
      {"within 8 of below", 100, 110, 117, {}, 117},
      {"threshold option 40", 100, 110, 140, {40}, 140},
      {"two options: default threshold", 100, 110, 140, {40, 1}, 105},
      {"between neighbours", 100, 200, 150, {}, 150},
      {"negative threshold keeps only in-between", 100, 110, 105, {-1}, 105},
      {"negative threshold", 100, 110, 95, {-1}, 105},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture b = RunB(7, 0, {{5, static_cast<uint8_t>(c.above)}, {7, static_cast<uint8_t>(c.below)},
                                  {6, static_cast<uint8_t>(c.t)}}, {}, c.options);
    EXPECT_EQ(b.at(0, 4, 6), c.expect);
  }
}

TEST(VerticalTemporal, EdgeMissingLinesCopyTheirOwnNeighbour) {
  // Own field odd: missing line 0 copies line 1 for vtmed and kpad.
  for (int32_t method : {5, 7}) {
    const Picture b = RunB(method, 0, {{1, 77}, {0, 9}}, {});
    EXPECT_EQ(b.at(0, 2, 0), 77) << method;
  }
}

TEST(VerticalTemporal, OutputAWithoutPreviousIsBob) {
  for (uint32_t fourcc : {kY800, kYV12, kNV12})
    for (int32_t method : {4, 5, 7}) {
      SCOPED_TRACE(testing::Message() << method << " " << fourcc);
      Picture cur(fourcc, 32, 12), a(fourcc, 32, 12), bob(fourcc, 32, 12);
      cur.FillRandom(method);
      for (int32_t m : {method, 3}) {
        Instance i(Kdeint_Create(m, 32, 12, fourcc, nullptr, 0));
        DeintFrameRecord r = Record(m == 3 ? &bob : &a, nullptr, nullptr, &cur, nullptr, 0);
        ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
      }
      EXPECT_TRUE(a.SameAs(bob));
    }
}

// 'NV12' chroma: vtlin and vtmed line-average it, kpad runs its kernel on it.
TEST(VerticalTemporal, Nv12ChromaPaths) {
  Picture cur(kNV12, 16, 16);
  cur.Fill([](int p, int, int y) -> uint8_t {
    if (p == 0) return 50;
    return y == 3 ? 100 : y == 5 ? 110 : y == 4 ? 107 : 0;
  });
  struct Case {
    int32_t method;
    int expect;
  } cases[] = {{4, 105}, {5, 105}, {7, 107}};
  for (const Case& c : cases) {
    Picture b(kNV12, 16, 16);
    Instance i(Kdeint_Create(c.method, 16, 16, kNV12, nullptr, 0));
    DeintFrameRecord r = Record(nullptr, &b, nullptr, &cur, nullptr, DEINT_TOP_FIELD_FIRST);
    ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
    EXPECT_EQ(b.at(1, 6, 4), c.expect) << c.method;
  }
}

}  // namespace
