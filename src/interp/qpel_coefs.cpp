/*
 * Builds the weight and rounding vectors from constant expressions, each value repeated across
 * eight 16-bit lanes.
 */
#include "interp/qpel_coefs.h"

namespace {

// Splits p into fx = p >> 2 and fy = p & 3. For p = 6 these are 1 and 2, the products are 6, 2, 6,
// 2, and the scaled taps 24, 8, 24, 8 sum to 64.
constexpr uint16_t Tap(int p, int tap) {
  const int fx = p >> 2, fy = p & 3;
  const int w[4] = {(4 - fx) * (4 - fy), fx * (4 - fy), (4 - fx) * fy, fx * fy};
  return static_cast<uint16_t>(4 * w[tap]);
}

#define TWEENER_LANES(v) {v, v, v, v, v, v, v, v}
#define TWEENER_POSITION(p) {TWEENER_LANES(Tap(p, 0)), TWEENER_LANES(Tap(p, 1)), \
                             TWEENER_LANES(Tap(p, 2)), TWEENER_LANES(Tap(p, 3))}

}  // namespace

extern "C" {
alignas(16) const uint16_t BilinearQpelCoefs[16][4][8] = {
    TWEENER_POSITION(0),  TWEENER_POSITION(1),  TWEENER_POSITION(2),  TWEENER_POSITION(3),
    TWEENER_POSITION(4),  TWEENER_POSITION(5),  TWEENER_POSITION(6),  TWEENER_POSITION(7),
    TWEENER_POSITION(8),  TWEENER_POSITION(9),  TWEENER_POSITION(10), TWEENER_POSITION(11),
    TWEENER_POSITION(12), TWEENER_POSITION(13), TWEENER_POSITION(14), TWEENER_POSITION(15)};
alignas(16) const uint16_t QpelRound32[8] = TWEENER_LANES(32);
alignas(16) const uint16_t QpelRound2[8] = TWEENER_LANES(2);
}
