// The plug-ins' core with weight files written by the test: pictures in
// RGB32 through either network against the reference of its layers and the
// colour formulas, the same bytes at every thread count, any size from 1x1,
// and the weights it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "nn/nn_kernels.h"
#include "nn/nn_reference.h"
#include "nn_test_models.h"
#include "upscale/plugin_core.h"
#include "upscale2x/upscale2x.h"

namespace {

std::vector<uint8_t> Picture(uint32_t w, uint32_t h, unsigned seed) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      uint8_t* q = &p[(size_t(y) * w + x) * 4];
      q[0] = uint8_t(x * 9 + (seed >> 28));
      q[1] = uint8_t(y * 7 + x * 2 + (seed >> 26));
      q[2] = uint8_t(200 - x * 3 + y + (seed >> 29));
      q[3] = 0;
    }
  return p;
}

std::vector<uint8_t> Enlarge(const std::vector<uint8_t>& file, NnModelKind model, uint32_t w, uint32_t h,
                             const std::vector<uint8_t>& in, uint32_t mask = 0, unsigned threads = 0) {
  PluginCore core;
  EXPECT_EQ(S_OK, core.Initialize(w, h, model, file.data(), file.size(), mask, threads));
  std::vector<uint8_t> out(in.size() * 4, 0xCD);
  EXPECT_EQ(S_OK, core.Submit(in.data()));
  EXPECT_EQ(S_OK, core.Fetch(out.data()));
  return out;
}

double Clamp255(double v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// What the plug-in should give, from the formulas: RGB through upconv7; or
// the luma through espcn with the chroma (BT.601 full range, rounded to
// bytes) doubled by the Catmull-Rom enlarger, back to RGB.
std::vector<uint8_t> Expected(const NnModel& m, uint32_t w, uint32_t h, const std::vector<uint8_t>& in) {
  const size_t n = size_t(w) * h;
  std::vector<uint8_t> out(n * 16);
  if (m.kind == NnModelKind::kUpconv7) {
    NnTensor t(3, int(h), int(w));
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) t.v[c * n + i] = in[i * 4 + 2 - c] / 255.0f;
    const NnTensor r = NnRefRun(m, t);
    for (size_t i = 0; i < n * 4; ++i) {
      for (int c = 0; c < 3; ++c) out[i * 4 + 2 - c] = NnToByte(r.v[c * n * 4 + i]);
      out[i * 4 + 3] = 255;
    }
    return out;
  }
  NnTensor luma(1, int(h), int(w));
  std::vector<uint8_t> chroma(n * 4, 0), big(n * 16), scratch(Upscale2x_ScratchBytes(w, h));
  for (size_t i = 0; i < n; ++i) {
    const double b = in[i * 4], g = in[i * 4 + 1], r = in[i * 4 + 2];
    luma.v[i] = float((0.299 * r + 0.587 * g + 0.114 * b) / 255.0);
    chroma[i * 4] = uint8_t(std::lround(Clamp255(128 - 0.168736 * r - 0.331264 * g + 0.5 * b)));
    chroma[i * 4 + 1] = uint8_t(std::lround(Clamp255(128 + 0.5 * r - 0.418688 * g - 0.081312 * b)));
  }
  const NnTensor y = NnRefRun(m, luma);
  Upscale2x(chroma.data(), w, h, big.data(), scratch.data(), Upscale2xKernel::kCatmullRom);
  for (size_t i = 0; i < n * 4; ++i) {
    const double Y = NnToByte(y.v[i]), cb = big[i * 4] - 128.0, cr = big[i * 4 + 1] - 128.0;
    out[i * 4 + 0] = uint8_t(std::lround(Clamp255(Y + 1.772 * cb)));
    out[i * 4 + 1] = uint8_t(std::lround(Clamp255(Y - 0.344136 * cb - 0.714136 * cr)));
    out[i * 4 + 2] = uint8_t(std::lround(Clamp255(Y + 1.402 * cr)));
    out[i * 4 + 3] = 255;
  }
  return out;
}

int FarApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
  EXPECT_EQ(a.size(), b.size());
  int apart = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) apart += std::abs(int(a[i]) - int(b[i])) > tolerance;
  return apart;
}

}  // namespace

// Any size from 1x1, both models, every kernel family. espcn's colours may
// move by two levels: the network's luma byte may differ by one and the
// chroma's fixed-point rounding by one more.
TEST(PluginCore, EnlargesThroughTheModelsNetwork) {
  const NnModel models[] = {nntest::EspcnModel(16, 8, 3), nntest::Upconv7Model({8, 8, 8, 16, 8, 16}, 4)};
  struct Size {
    uint32_t w, h;
  } sizes[] = {{1, 1}, {3, 2}, {1, 9}, {37, 21}, {100, 40}};
  for (const NnModel& m : models) {
    const std::vector<uint8_t> file = nntest::WeightFile(m);
    for (const Size& s : sizes) {
      const std::vector<uint8_t> in = Picture(s.w, s.h, s.w * 31 + s.h);
      const std::vector<uint8_t> want = Expected(m, s.w, s.h, in);
      for (uint32_t mask : {kNnNoSse2 | kNnNoAvx2, 0u}) {
        SCOPED_TRACE(std::string(m.kind == NnModelKind::kEspcn ? "espcn " : "upconv7 ") +
                     NnSelectKernels(mask).family + " " + std::to_string(s.w) + "x" + std::to_string(s.h));
        EXPECT_EQ(0, FarApart(Enlarge(file, m.kind, s.w, s.h, in, mask), want,
                              m.kind == NnModelKind::kEspcn ? 2 : 1));
      }
    }
  }
}

TEST(PluginCore, SameBytesAtEveryThreadCount) {
  const NnModel m = nntest::EspcnModel(16, 8, 5);
  const std::vector<uint8_t> file = nntest::WeightFile(m), in = Picture(203, 77, 1);
  const std::vector<uint8_t> one = Enlarge(file, m.kind, 203, 77, in, 0, 1);
  for (unsigned threads : {2u, 5u, 0u}) EXPECT_TRUE(Enlarge(file, m.kind, 203, 77, in, 0, threads) == one);
}

TEST(PluginCore, RefusesWeightsItCannotRun) {
  const std::vector<uint8_t> espcn = nntest::WeightFile(nntest::EspcnModel(8, 4, 1));
  std::vector<uint8_t> cut(espcn.begin(), espcn.end() - 1);
  NnModel wrong = nntest::EspcnModel(8, 4, 1);
  wrong.layers[2].out = 8;  // two output channels after the shuffle
  wrong.layers[2].weights.resize(NnWeightCount(wrong.layers[2]));
  wrong.layers[2].bias.resize(8);
  wrong.layers[3].in = 8;
  wrong.layers[3].out = 2;
  const std::vector<uint8_t> twoChannels = nntest::WeightFile(wrong);
  struct Case {
    const char* what;
    const uint8_t* data;
    size_t size;
    NnModelKind model;
    HRESULT want;
  } cases[] = {
      {"no weights", nullptr, 0, NnModelKind::kEspcn, E_FAIL},
      {"the other model's", espcn.data(), espcn.size(), NnModelKind::kUpconv7, E_FAIL},
      {"a cut file", cut.data(), cut.size(), NnModelKind::kEspcn, E_FAIL},
      {"two output channels", twoChannels.data(), twoChannels.size(), NnModelKind::kEspcn, E_FAIL},
  };
  std::vector<uint8_t> picture(64 * 4);
  for (const Case& c : cases) {
    PluginCore core;
    EXPECT_EQ(c.want, core.Initialize(8, 8, c.model, c.data, c.size)) << c.what;
    EXPECT_EQ(E_UNEXPECTED, core.Submit(picture.data())) << c.what;  // still not initialised
  }
  PluginCore core;
  EXPECT_EQ(E_INVALIDARG, core.Initialize(0, 8, NnModelKind::kEspcn, espcn.data(), espcn.size()));
  EXPECT_EQ(S_OK, core.Initialize(8, 8, NnModelKind::kEspcn, espcn.data(), espcn.size()));
  EXPECT_EQ(E_UNEXPECTED, core.Initialize(8, 8, NnModelKind::kEspcn, espcn.data(), espcn.size()));
}

// Results come back in submission order, whole, while the buffers of the
// fetched ones serve the next pictures.
TEST(PluginCore, ResultsInOrderThroughReusedBuffers) {
  const NnModel m = nntest::EspcnModel(8, 8, 6);
  const std::vector<uint8_t> file = nntest::WeightFile(m);
  const uint32_t w = 30, h = 20;
  std::vector<std::vector<uint8_t>> in, want;
  for (unsigned i = 0; i < 5; ++i) {
    in.push_back(Picture(w, h, 100 + i));
    want.push_back(Enlarge(file, m.kind, w, h, in.back()));
  }
  PluginCore core;
  ASSERT_EQ(S_OK, core.Initialize(w, h, m.kind, file.data(), file.size()));
  std::vector<uint8_t> out(in[0].size() * 4);
  // Two outstanding, then one in and one out, then the rest out; a fetch
  // into nothing consumes its picture all the same.
  EXPECT_EQ(S_OK, core.Submit(in[0].data()));
  EXPECT_EQ(S_OK, core.Submit(in[1].data()));
  EXPECT_EQ(S_OK, core.Fetch(out.data()));
  EXPECT_TRUE(out == want[0]);
  EXPECT_EQ(S_OK, core.Submit(in[2].data()));
  EXPECT_EQ(E_POINTER, core.Fetch(nullptr));  // picture 1
  EXPECT_EQ(S_OK, core.Submit(in[3].data()));
  EXPECT_EQ(S_OK, core.Submit(in[4].data()));
  for (unsigned i = 2; i < 5; ++i) {
    std::fill(out.begin(), out.end(), 0xCD);
    EXPECT_EQ(S_OK, core.Fetch(out.data()));
    EXPECT_TRUE(out == want[i]) << "picture " << i;
  }
  EXPECT_EQ(E_UNEXPECTED, core.Fetch(out.data()));
}
