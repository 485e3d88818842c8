// The bilinear quarter-pel sampling rule shared by every portable sub-pel
// kernel, and the branch-free min, max and median of the median blends.
//
// pred = (w00 s[y][x] + w01 s[y][x+1] + w10 s[y+1][x] + w11 s[y+1][x+1] + 8) >> 4
// with w00 = (4-fx)(4-fy), w01 = fx(4-fy), w10 = (4-fx)fy, w11 = fx fy.
// The weights are constants of each instantiation, and a tap of weight 0 is
// never read, so a window ends at column B - 1 when fx = 0 and at row B - 1
// when fy = 0.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace tweener {

template <int fx, int fy>
inline int SampleQpel(const uint8_t* row, ptrdiff_t stride, int x) {
  static_assert(fx >= 0 && fx < 4 && fy >= 0 && fy < 4, "quarter-pel fractions are 0..3");
  constexpr int w00 = (4 - fx) * (4 - fy), w01 = fx * (4 - fy), w10 = (4 - fx) * fy, w11 = fx * fy;
  if constexpr (fx == 0 && fy == 0) {
    return row[x];
  } else {
    int sum = 8 + w00 * row[x];
    if constexpr (w01 != 0) sum += w01 * row[x + 1];
    if constexpr (w10 != 0) sum += w10 * row[stride + x];
    if constexpr (w11 != 0) sum += w11 * row[stride + x + 1];
    return sum >> 4;
  }
}

// With d = a - b and m = d where d < 0 (else 0): min = b + m, max = a - m.
inline int MinOf(int a, int b) {
  const int d = a - b;
  return b + (d & (d >> 31));
}
inline int MaxOf(int a, int b) {
  const int d = a - b;
  return a - (d & (d >> 31));
}
// The median of a, b and l: l clamped to the range between a and b.
inline int MedianOf(int a, int b, int l) { return MinOf(MaxOf(a, b), MaxOf(MinOf(a, b), l)); }

// The time blend: floor((p1 w + p2 (256 - w)) / 256) in signed 32-bit
// arithmetic, of which only the low 8 bits count (a weight outside 0..256
// wraps). The products are formed unsigned, so that even an absurd weight
// wraps as 32-bit arithmetic does instead of overflowing.
inline int BlendLow8(int p1, int p2, int w) {
  const uint32_t uw = static_cast<uint32_t>(w);
  const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(p1) * uw +
                                           static_cast<uint32_t>(p2) * (256u - uw));
  return (sum >> 8) & 0xFF;
}

}  // namespace tweener
