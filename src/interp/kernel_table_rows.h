// The one rule that fills every kernel table, evaluated at compile time:
// quarter entry j holds member j; half entry j holds member j & 0xA (one
// reference, 16 entries) or j & 0xAA (two references, 256 entries), so each
// fraction 1 falls to 0 and each 3 to 2; every full entry holds member 0.
#pragma once
#include <stddef.h>

namespace tweener {

template <typename Kernel, size_t N>
constexpr void FillRowsByRule(Kernel (&rows)[3][N], const Kernel (&member)[N], int quarter_row,
                              int half_row, int full_row) {
  static_assert(N == 16 || N == 256, "one- or two-reference family");
  constexpr size_t half_mask = N == 16 ? 0xA : 0xAA;
  for (size_t j = 0; j < N; ++j) {
    rows[quarter_row][j] = member[j];
    rows[half_row][j] = member[j & half_mask];
    rows[full_row][j] = member[0];
  }
}

}  // namespace tweener
