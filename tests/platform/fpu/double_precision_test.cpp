#include "platform/fpu/double_precision.h"

#include <gtest/gtest.h>

// volatile keeps the compiler from folding the sums at compile time.
static double SumThirds(volatile double a) { return a / 3.0 + a / 3.0 + a / 3.0 - a; }

TEST(DoublePrecision, RoundsLikeIeeeDoubleAndRestoresTheCaller) {
  const unsigned before = _controlfp(0, 0) & _MCW_PC;
  {
    kaplat::ScopedDoublePrecision scope;
    EXPECT_EQ(_controlfp(0, 0) & _MCW_PC, unsigned(_PC_53));
    EXPECT_EQ(SumThirds(1.0), 0.0);  // exact in IEEE double: 1/3 * 3 rounds back to 1
  }
  EXPECT_EQ(_controlfp(0, 0) & _MCW_PC, before);
}
