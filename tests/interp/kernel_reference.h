// The interpolator's kernel arithmetic written out plainly, as the tests'
// ground truth: bilinear quarter-pel sampling, the floor time blend, the
// median of three and the SAD with its row-wise early exit. Every kernel is
// checked against these, never against another kernel.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <cstdlib>

namespace interptest {

// pred = (w00 s[y][x] + w01 s[y][x+1] + w10 s[y+1][x] + w11 s[y+1][x+1] + 8) >> 4.
// A tap of weight 0 is not read, so the reference stays inside the window a
// member may read (a fenced window faults on anything more).
inline int Sample(const uint8_t* s, ptrdiff_t stride, int x, int y, int fx, int fy) {
  const int w[4] = {(4 - fx) * (4 - fy), fx * (4 - fy), (4 - fx) * fy, fx * fy};
  const int dx[4] = {0, 1, 0, 1}, dy[4] = {0, 0, 1, 1};
  int sum = 8;
  for (int t = 0; t < 4; ++t)
    if (w[t] != 0) sum += w[t] * s[(y + dy[t]) * stride + x + dx[t]];
  return sum >> 4;
}

// (p1 w + p2 (256 - w)) >> 8 in signed 32-bit arithmetic, floored.
inline int Blend(int p1, int p2, int w) {
  const int64_t v = static_cast<int64_t>(p1) * w + static_cast<int64_t>(p2) * (256 - w);
  return static_cast<int>(v >= 0 ? v / 256 : -((-v + 255) / 256));
}
inline int Low8(int v) { return v & 0xFF; }

// Field row interpolation: c + floor((a + b - 2c) w / 512), low 8 bits.
inline int FieldInterp(int a, int b, int c, int w) {
  const int64_t v = static_cast<int64_t>(a + b - 2 * c) * w;
  return Low8(c + static_cast<int>(v >= 0 ? v / 512 : -((-v + 511) / 512)));
}

inline int Median3(int a, int b, int c) {
  int v[3] = {a, b, c};
  std::sort(v, v + 3);
  return v[1];
}

// One position of a sub-pel code.
struct Position {
  int fx, fy;
};
inline Position PositionOf(int code) { return {code >> 2, code & 3}; }

// The window a source at position q spans: one more column when fx != 0, one
// more row when fy != 0.
inline int WindowCols(int block, Position q) { return block + (q.fx != 0); }
inline int WindowRows(int block, Position q) { return block + (q.fy != 0); }

// One output pixel of a median blend of block members.
inline int BimedPixel(const uint8_t* a, const uint8_t* b, const uint8_t* p1, const uint8_t* p2, ptrdiff_t ss,
                      int x, int y, Position qa, Position qb, int w) {
  const int A = Sample(a, ss, x, y, qa.fx, qa.fy);
  const int B = Sample(b, ss, x, y, qb.fx, qb.fy);
  const int L = Low8(Blend(p1[y * ss + x], p2[y * ss + x], w));
  return Median3(A, B, L);
}

// SAD of a block against the reference at q. The running sum is compared
// with the threshold after every `rows_per_check` rows (0: never) and
// returned once it is above it.
inline int32_t Sad(const uint8_t* cur, const uint8_t* ref, ptrdiff_t stride, int block, Position q,
                   int32_t threshold, int rows_per_check) {
  int32_t sum = 0;
  for (int y = 0; y < block; ++y) {
    for (int x = 0; x < block; ++x) sum += std::abs(cur[y * stride + x] - Sample(ref, stride, x, y, q.fx, q.fy));
    if (rows_per_check > 0 && (y + 1) % rows_per_check == 0 && sum > threshold) return sum;
  }
  return sum;
}

}  // namespace interptest
