// The search building blocks on synthetic inputs: the iterative pattern
// searches, the block direction search and the mask clean-up.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

#include "deinterlace/kmad/kmad.h"

namespace {

struct SearchCase {
  const char* name;
  const KmadPatternPoint* pattern;
  int points;
  int target_x, target_y;
  int evaluations;  // points evaluated until a pass brings no improvement
};

TEST(KmadPatternSearch, FollowsTheMasksDownACostSurface) {
  // Cost 10 per unit of distance from the target: each improvement only
  // re-tests the points its mask names, relative to the new best.
  const SearchCase cases[] = {
      {"eight neighbours", kKmadEightNeighbours, 8, -3, 0, 8 + 3 + 3 + 3},
      {"eight neighbours diagonal", kKmadEightNeighbours, 8, 2, 2, 8 + 3 + 3},
      {"hexagon", kKmadHexagon, 6, 4, 0, 6 + 3 + 3},
      {"small diamond", kKmadSmallDiamond, 4, 0, -2, 4 + 3 + 3},
  };
  for (const SearchCase& t : cases) {
    int best = 10 * (abs(t.target_x) + abs(t.target_y));
    int vx = 0, vy = 0, evaluations = 0;
    kmad_PatternSearch(t.pattern, t.points, &vx, &vy, [&](int x, int y) {
      ++evaluations;
      const int cost = 10 * (abs(x - t.target_x) + abs(y - t.target_y));
      if (cost >= best) return false;
      best = cost;
      vx = x;
      vy = y;
      return true;
    });
    EXPECT_EQ(vx, t.target_x) << t.name;
    EXPECT_EQ(vy, t.target_y) << t.name;
    EXPECT_EQ(evaluations, t.evaluations) << t.name;
  }
}

TEST(KmadPatternSearch, StopsAtALocalMinimum) {
  // A bowl around (1, 0) with a better but distant pit at (6, 6).
  int best = 1000, vx = 0, vy = 0;
  kmad_PatternSearch(kKmadSmallDiamond, 4, &vx, &vy, [&](int x, int y) {
    const int cost = (x == 6 && y == 6) ? 0 : 100 + 10 * (abs(x - 1) + abs(y));
    if (cost >= best) return false;
    best = cost;
    vx = x;
    vy = y;
    return true;
  });
  EXPECT_EQ(vx, 1);
  EXPECT_EQ(vy, 0);
}

// A 22 x 8 own-field window of sloped ridges (a triangle wave along x + 2 *
// slope * y) so that direction `slope` lines up the rows above and below a
// missing row, and the cost grows with the distance from it.
std::vector<uint8_t> Stripes(int slope) {
  std::vector<uint8_t> p(22 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 22; ++x) p[y * 22 + x] = uint8_t(abs((x + 2 * slope * y + 640) % 64 - 32) * 7);
  return p;
}

TEST(KmadDirection, FindsSlopedEdgesAndKeepsVerticalOtherwise) {
  KmadContext* c = kmad_Create(64, 32, 1, 1, kKmadFourccYv12, 0);
  ASSERT_NE(c, nullptr);
  for (int slope : {1, -1, 2, -3}) {
    const std::vector<uint8_t> p = Stripes(slope);
    EXPECT_EQ(kmad_BlockDirection(c, p.data() + 3, 22), slope);
  }
  std::vector<uint8_t> flat(22 * 8, 90);
  flat[30] = 93;  // a cost far below 50
  EXPECT_EQ(kmad_BlockDirection(c, flat.data() + 3, 22), 0);
  // Vertical stripes: direction 0 is already perfect.
  std::vector<uint8_t> vertical(22 * 8);
  for (int i = 0; i < 22 * 8; ++i) vertical[i] = (i % 22) % 4 < 2 ? 0 : 255;
  EXPECT_EQ(kmad_BlockDirection(c, vertical.data() + 3, 22), 0);
  // Noise: no direction halves the vertical cost.
  std::vector<uint8_t> noise(22 * 8);
  srand(5);
  for (uint8_t& v : noise) v = uint8_t(rand());
  EXPECT_EQ(kmad_BlockDirection(c, noise.data() + 3, 22), 0);
  kmad_Destroy(c);
}

TEST(KmadMask, CleanUpTurnsIsolatedSpatialRowsTemporal) {
  struct Case {
    uint32_t in;
    int bits;
    uint32_t out;
  };
  const Case cases[] = {
      {0x55, 8, 0x00}, {0xAA, 8, 0x00}, {0xFF, 8, 0xFF}, {0x81, 8, 0x00}, {0xC3, 8, 0xC3},
      {0x06, 8, 0x06}, {0x0E, 8, 0x0E}, {0x5B, 8, 0x1B}, {0x05, 4, 0x00}, {0x09, 4, 0x00},
      {0x06, 4, 0x06}, {0x0F, 4, 0x0F}, {0x0D, 4, 0x0C},
  };
  for (const Case& t : cases) EXPECT_EQ(kmad_CleanMask(t.in, t.bits), t.out) << std::hex << t.in;
}

}  // namespace
