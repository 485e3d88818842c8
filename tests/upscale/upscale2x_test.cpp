// Our enlarger against the resampling formula: every byte written, flat
// pictures flat, tiles equal to the whole picture away from their edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "upscale2x_pictures.h"

using upscale_pictures::Enlarged;
using upscale_pictures::Noise;

namespace {

// The kernels from their formulas: weights at the distances of an output
// sample a quarter pixel from its input pixel, normalised.
double Lanczos3(double x) {
  if (x == 0) return 1;
  if (std::fabs(x) >= 3) return 0;
  const double pi = 3.14159265358979323846;
  return 3 * std::sin(pi * x) * std::sin(pi * x / 3) / (pi * pi * x * x);
}
double CatmullRom(double x) {
  x = std::fabs(x);
  if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
  if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
  return 0;
}

// One output sample along a line: position u = (X + 0.5) / 2 - 0.5 in input
// pixels, taps at every whole pixel within reach, edges repeated.
double Resample(const std::vector<double>& line, int32_t X, double (*k)(double)) {
  const double u = (X + 0.5) / 2 - 0.5;
  double sum = 0, weights = 0;
  for (int32_t n = int32_t(std::floor(u)) - 3; n <= int32_t(std::floor(u)) + 4; ++n) {
    const double w = k(u - n);
    const int32_t at = n < 0 ? 0 : n >= int32_t(line.size()) ? int32_t(line.size()) - 1 : n;
    sum += w * line[size_t(at)];
    weights += w;
  }
  return sum / weights;
}

double Clamp255(double v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The separable formula, rows first, each pass rounded to bytes as a
// fixed-point resampler must.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& in, uint32_t w, uint32_t h,
                               double (*k)(double)) {
  std::vector<uint8_t> wide(size_t(2 * w) * h * 4), out(size_t(4 * w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t c = 0; c < 4; ++c) {
      std::vector<double> line(w);
      for (uint32_t x = 0; x < w; ++x) line[x] = in[(size_t(y) * w + x) * 4 + c];
      for (uint32_t X = 0; X < 2 * w; ++X)
        wide[(size_t(y) * 2 * w + X) * 4 + c] = uint8_t(std::lround(Clamp255(Resample(line, int32_t(X), k))));
    }
  for (uint32_t X = 0; X < 2 * w; ++X)
    for (uint32_t c = 0; c < 4; ++c) {
      std::vector<double> line(h);
      for (uint32_t y = 0; y < h; ++y) line[y] = wide[(size_t(y) * 2 * w + X) * 4 + c];
      for (uint32_t Y = 0; Y < 2 * h; ++Y)
        out[(size_t(Y) * 2 * w + X) * 4 + c] = uint8_t(std::lround(Clamp255(Resample(line, int32_t(Y), k))));
    }
  return out;
}

struct KernelCase {
  const char* name;
  Upscale2xKernel kernel;
  double (*formula)(double);
};
const KernelCase kKernels[] = {{"lanczos3", Upscale2xKernel::kLanczos3, Lanczos3},
                               {"catmull_rom", Upscale2xKernel::kCatmullRom, CatmullRom}};

struct Size {
  uint32_t w, h;
};
const Size kSizes[] = {{1, 1}, {2, 3}, {7, 5}, {33, 17}, {64, 48}};

}  // namespace

// Within two steps of the formula, on random pictures of odd and tiny sizes:
// the weights are rounded to 1/4096, and a step off after the first pass can
// grow by the kernel's negative lobes in the second.
TEST(Upscale2x, FollowsTheResamplingFormula) {
  for (const KernelCase& k : kKernels)
    for (const Size& s : kSizes) {
      SCOPED_TRACE(testing::Message() << k.name << " " << s.w << "x" << s.h);
      const std::vector<uint8_t> in = Noise(s.w, s.h, s.w * 31 + s.h);
      const std::vector<uint8_t> got = Enlarged(in, s.w, s.h, k.kernel);
      const std::vector<uint8_t> want = Reference(in, s.w, s.h, k.formula);
      int worst = 0;
      for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
      EXPECT_LE(worst, 2);
    }
}

// Whatever the output buffer held before, every byte of it is written; a flat
// picture stays exactly flat.
TEST(Upscale2x, WritesEveryPixelAndKeepsFlatPicturesFlat) {
  for (const KernelCase& k : kKernels)
    for (const Size& s : kSizes) {
      SCOPED_TRACE(testing::Message() << k.name << " " << s.w << "x" << s.h);
      const std::vector<uint8_t> in = Noise(s.w, s.h, 7);
      EXPECT_TRUE(Enlarged(in, s.w, s.h, k.kernel, 0x00) == Enlarged(in, s.w, s.h, k.kernel, 0xFF));
      const uint8_t flat[4] = {0, 255, 17, 200};
      std::vector<uint8_t> plain(in.size());
      for (size_t i = 0; i < plain.size(); ++i) plain[i] = flat[i % 4];
      const std::vector<uint8_t> out = Enlarged(plain, s.w, s.h, k.kernel);
      for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(flat[i % 4], out[i]) << i;
    }
}

// A tile enlarged on its own equals the whole picture enlarged wherever the
// enlarger's reach stays inside the tile.
TEST(Upscale2x, TilesMatchTheWholePictureAwayFromTheirEdges) {
  const uint32_t w = 96, h = 64, tx = 30, ty = 20, tw = 40, th = 28;
  const std::vector<uint8_t> in = Noise(w, h, 99);
  std::vector<uint8_t> tile(size_t(tw) * th * 4);
  for (uint32_t y = 0; y < th; ++y)
    std::memcpy(&tile[size_t(y) * tw * 4], &in[(size_t(ty + y) * w + tx) * 4], tw * 4);
  for (const KernelCase& k : kKernels) {
    SCOPED_TRACE(k.name);
    const std::vector<uint8_t> whole = Enlarged(in, w, h, k.kernel);
    const std::vector<uint8_t> part = Enlarged(tile, tw, th, k.kernel);
    // Output pixel X of the tile reads input pixels X/2 - reach - 1 .. X/2 + reach.
    const uint32_t margin = 2 * (kUpscale2xReach + 1);
    for (uint32_t Y = margin; Y < 2 * th - margin; ++Y)
      ASSERT_EQ(0, std::memcmp(&part[(size_t(Y) * 2 * tw + margin) * 4],
                               &whole[(size_t(2 * ty + Y) * 2 * w + 2 * tx + margin) * 4],
                               (2 * tw - 2 * margin) * 4))
          << "row " << Y;
  }
}
