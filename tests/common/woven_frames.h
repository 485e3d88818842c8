// Ground truth for deinterlacing: progressive frames with motion between
// them, woven in pairs into interlaced frames as an interlaced camera
// records them (frame 2n's lines make the top field, frame 2n + 1's the
// bottom field), and the check of a deinterlaced picture against the
// progressive frame it stands for.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace katest {

// A 4:2:0 picture with tightly packed planes: luma width x height, each
// chroma plane width / 2 x height / 2.
struct PlanarFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> planes[3];  // luma, Cb, Cr

  int PlaneWidth(int p) const { return p ? width / 2 : width; }
  int PlaneHeight(int p) const { return p ? height / 2 : height; }
  uint8_t At(int p, int x, int y) const { return planes[p][size_t(y) * PlaneWidth(p) + x]; }
  uint8_t& At(int p, int x, int y) { return planes[p][size_t(y) * PlaneWidth(p) + x]; }
};

// Frame n: vertical ramps (which a line interpolator rebuilds exactly) under
// bars that move 7 luma pixels a frame, so that neighbouring frames differ
// everywhere the bars pass. Heights up to 96 keep every sample below 256.
inline PlanarFrame MovingFrame(int width, int height, int n) {
  PlanarFrame f;
  f.width = width;
  f.height = height;
  for (int p = 0; p < 3; ++p) {
    const int w = f.PlaneWidth(p), h = f.PlaneHeight(p);
    f.planes[p].resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int shift = p ? (7 * n) / 2 : 7 * n;
        const bool bar = ((x + shift) / (p ? 4 : 8)) % 2 != 0;
        const int base = p == 0 ? 16 : p == 1 ? 40 : 100;
        f.At(p, x, y) = uint8_t(base + y + (bar ? 80 : 0));
      }
  }
  return f;
}

// The interlaced frame whose even lines (of every plane) are top's and whose
// odd lines are bottom's.
inline PlanarFrame Weave(const PlanarFrame& top, const PlanarFrame& bottom) {
  PlanarFrame f = top;
  for (int p = 0; p < 3; ++p)
    for (int y = 1; y < f.PlaneHeight(p); y += 2)
      for (int x = 0; x < f.PlaneWidth(p); ++x) f.At(p, x, y) = bottom.At(p, x, y);
  return f;
}

// Reads plane p's sample (x, y) of a picture under test.
using SampleReader = uint8_t (*)(const void* picture, int p, int x, int y);

// Empty when `picture` is original frame `n` of a double-rate run, top field
// first, within what a deinterlacer rebuilds: the lines of the field it
// came from exactly (the even ones for even n), every other line within
// `tolerance`. The first and last line of each plane are exempt from the
// tolerance: there a deinterlacer may take the line from the other field.
inline std::string CheckAgainstOriginal(const PlanarFrame& original, int n, const void* picture,
                                        SampleReader read, int tolerance) {
  const int own = n & 1;
  for (int p = 0; p < 3; ++p) {
    const int w = original.PlaneWidth(p), h = original.PlaneHeight(p);
    for (int y = 0; y < h; ++y) {
      const bool exact = (y & 1) == own;
      if (!exact && (y == 0 || y == h - 1)) continue;
      for (int x = 0; x < w; ++x) {
        const int want = original.At(p, x, y), got = read(picture, p, x, y);
        if (exact ? got != want : std::abs(got - want) > tolerance)
          return "output " + std::to_string(n) + " plane " + std::to_string(p) + " (" +
                 std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(got) +
                 ", original " + std::to_string(want);
      }
    }
  }
  return "";
}

}  // namespace katest
