/*
 * Paints the bars around a picture rectangle in a small YV12 frame, first the top and then the
 * sides and bottom, and checks every byte of all three planes. Bytes outside the rectangle must
 * have the bar colour; those inside it and in the pitch padding must keep their fill.
 */
#include "engine/scale/border_fill.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A 16x8 YV12 frame filled with 0xEE; the bars must take the colour and the
// picture rectangle must keep its bytes.
struct Frame {
  static constexpr int W = 16, H = 8, P = 20, CP = 12;  // pitches wider than the rows
  std::vector<uint8_t> y = std::vector<uint8_t>(P * H, 0xEE);
  std::vector<uint8_t> u = std::vector<uint8_t>(CP * H / 2, 0xEE);
  std::vector<uint8_t> v = std::vector<uint8_t>(CP * H / 2, 0xEE);
  Yv12Planes planes() { return {y.data(), u.data(), v.data(), P, CP}; }
};

bool Inside(int x, int y, const BorderRect& r) {
  return x >= int(r.x) && x < int(r.x + r.width) && y >= int(r.y) && y < int(r.y + r.height);
}

TEST(BorderFill, PaintsExactlyTheBandsAroundTheRectangle) {
  // Side bars, top and bottom bars, bars of unequal width (2 left, 4 right), and a full-frame
  // picture that leaves nothing to paint.
  const BorderRect rects[] = {{4, 0, 8, 8}, {0, 2, 16, 4}, {2, 2, 10, 4}, {0, 0, 16, 8}};
  const BorderColour c = {16, 128, 130};
  for (const BorderRect& r : rects) {
    Frame f;
    BorderFill_Top(f.planes(), Frame::W, r, c);
    BorderFill_SidesAndBottom(f.planes(), Frame::W, Frame::H, r, c);
    for (int y = 0; y < Frame::H; ++y)
      for (int x = 0; x < Frame::P; ++x) {
        const uint8_t want = x >= Frame::W ? 0xEE : Inside(x, y, r) ? 0xEE : c.y;
        ASSERT_EQ(f.y[y * Frame::P + x], want) << "luma " << x << "," << y << " rect x=" << r.x;
      }
    for (int y = 0; y < Frame::H / 2; ++y)
      for (int x = 0; x < Frame::CP; ++x) {
        // A chroma sample is judged by the luma position at twice its coordinates, so the third
        // rectangle covers chroma columns 1 to 5 and rows 1 to 2.
        const bool pic = x < Frame::W / 2 && Inside(2 * x, 2 * y, r);
        ASSERT_EQ(f.u[y * Frame::CP + x], x >= Frame::W / 2 || pic ? 0xEE : c.u) << x << "," << y;
        ASSERT_EQ(f.v[y * Frame::CP + x], x >= Frame::W / 2 || pic ? 0xEE : c.v) << x << "," << y;
      }
  }
}

}  // namespace
