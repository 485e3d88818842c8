// The read fences of the kernel harness really fault, and name the case.
#include <gtest/gtest.h>

#include "kernel_check.h"

namespace {

uint8_t ReadAt(const uint8_t* p) { return *static_cast<const volatile uint8_t*>(p); }

TEST(ReadFence, AByteBeyondTheWindowFaultsAndNamesTheCase) {
  for (ptrdiff_t stride : {9, -9}) {
    kacheck::FencedWindow w(8, 8, stride, kacheck::Fence::kEnd);
    w.FillConstant(1);
    int sum = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) sum += ReadAt(w.row(y) + x);
    EXPECT_EQ(sum, 64);  // the window itself is readable
    kacheck::ReadFenceLabel() = "probe member";
    EXPECT_DEATH(ReadAt(w.row(8)), "read fence hit .* by: probe member");  // one row further
    if (stride > 0) {
      EXPECT_DEATH(ReadAt(w.row(7) + 8), "read fence hit");  // one column further
    }
  }
}

TEST(ReadFence, RowFencesCatchAColumnBeyondAnyRow) {
  for (ptrdiff_t stride : {kacheck::RowFencedStride(), -kacheck::RowFencedStride()}) {
    kacheck::FencedWindow w(9, 9, stride, kacheck::Fence::kEveryRow);
    w.FillConstant(2);
    int sum = 0;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x) sum += ReadAt(w.row(y) + x);
    EXPECT_EQ(sum, 162);
    EXPECT_DEATH(ReadAt(w.row(3) + 9), "read fence hit");
    EXPECT_DEATH(ReadAt(w.row(9)), "read fence hit");
  }
}

}  // namespace
