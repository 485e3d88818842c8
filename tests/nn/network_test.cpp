// The tiled network against the portable reference of its layers: both
// models' layer chains at sizes below, at and across the tiles, with every
// kernel family; the same bytes at every thread count and on every run; and
// the real networks on their fixtures, against the training framework's
// output, once the weight files are in plugins/weights.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nn/nn_float_state.h"
#include "nn/nn_network.h"
#include "nn/nn_reference.h"
#include "nn_test_models.h"

namespace {

const uint32_t kMasks[] = {kNnNoSse2 | kNnNoAvx2, kNnNoAvx2, 0};

std::vector<float> RandomPicture(uint32_t w, uint32_t h, uint32_t c, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> u(0, 255);
  std::vector<float> p(size_t(w) * h * c);
  // Smooth ramps with noise on top, like pictures rather than pure noise.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t i = 0; i < c; ++i)
        p[(size_t(y) * w + x) * c + i] = float((x * 5 + y * 3 + i * 40 + u(rng) / 4) % 256) / 255.0f;
  return p;
}

std::vector<uint8_t> RunNetwork(const NnModel& m, uint32_t w, uint32_t h, const std::vector<float>& in,
                                uint32_t mask, unsigned threads) {
  NnNetwork net;
  EXPECT_EQ(NnBuildResult::kOk, net.Build(m, w, h, NnSelectKernels(mask), threads));
  std::vector<uint8_t> out(size_t(w) * h * 4 * net.out_channels(), 0xCD);
  net.Run(in.data(), out.data());
  return out;
}

// The reference on the same input, as bytes laid out like the network's.
std::vector<uint8_t> Reference(const NnModel& m, uint32_t w, uint32_t h, const std::vector<float>& in) {
  const int c = m.kind == NnModelKind::kUpconv7 ? 3 : 1;
  NnTensor t(c, int(h), int(w));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int i = 0; i < c; ++i) t.at(i, int(y), int(x)) = in[(size_t(y) * w + x) * c + i];
  const NnTensor r = NnRefRun(m, t);
  EXPECT_EQ(int(2 * h), r.h);
  EXPECT_EQ(int(2 * w), r.w);
  std::vector<uint8_t> out(size_t(r.w) * r.h * c);
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x)
      for (int i = 0; i < c; ++i) out[(size_t(y) * r.w + x) * c + i] = NnToByte(r.at(i, y, x));
  return out;
}

// Distinct byte values: a network whose outputs all clip would test nothing.
int Distinct(const std::vector<uint8_t>& v) {
  bool seen[256] = {};
  int n = 0;
  for (uint8_t b : v) n += !seen[b], seen[b] = true;
  return n;
}

// Bytes further apart than one level, and how many differ at all.
int FarApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int* differ = nullptr) {
  EXPECT_EQ(a.size(), b.size());
  int apart = 0, any = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int d = std::abs(int(a[i]) - int(b[i]));
    apart += d > 1;
    any += d > 0;
  }
  if (differ) *differ = any;
  return apart;
}

std::string WeightsPath(const char* file) { return std::string(KA_WEIGHTS_DIR) + "/" + file; }

}  // namespace

// Every family within one level of the reference and of the portable family.
TEST(NnNetwork, BothModelsEqualTheReferenceWithinOneLevel) {
  const NnModel espcn = nntest::EspcnModel(12, 8, 7);
  const NnModel upconv7 = nntest::Upconv7Model({4, 8, 8, 12, 8, 16}, 9);
  struct Size {
    uint32_t w, h;
  } sizes[] = {{1, 1}, {2, 3}, {5, 1}, {17, 9}, {70, 41}, {130, 26}};
  unsigned seed = 1;
  for (const NnModel* m : {&espcn, &upconv7})
    for (const Size& s : sizes) {
      const uint32_t c = m->kind == NnModelKind::kUpconv7 ? 3 : 1;
      const std::vector<float> in = RandomPicture(s.w, s.h, c, seed++);
      const std::vector<uint8_t> want = Reference(*m, s.w, s.h, in);
      if (s.w * s.h > 100) {
        EXPECT_GT(Distinct(want), 32);
      }
      std::vector<uint8_t> portable;
      for (uint32_t mask : kMasks) {
        SCOPED_TRACE(std::string(m->kind == NnModelKind::kUpconv7 ? "upconv7 " : "espcn ") +
                     NnSelectKernels(mask).family + " " + std::to_string(s.w) + "x" + std::to_string(s.h));
        const std::vector<uint8_t> got = RunNetwork(*m, s.w, s.h, in, mask, 4);
        EXPECT_EQ(0, FarApart(got, want));
        // The SIMD families within one level of the portable one, too.
        if (portable.empty()) portable = got;
        EXPECT_EQ(0, FarApart(got, portable));
      }
    }
}

// The real networks' channel counts, with random weights.
TEST(NnNetwork, FullWidthLayersEqualTheReference) {
  const NnModel espcn = nntest::EspcnModel(64, 32, 11);
  const NnModel upconv7 = nntest::Upconv7Model({16, 32, 64, 128, 128, 256}, 12);
  for (const NnModel* m : {&espcn, &upconv7}) {
    const uint32_t w = m->kind == NnModelKind::kUpconv7 ? 21 : 67, h = m->kind == NnModelKind::kUpconv7 ? 13 : 35;
    const std::vector<float> in = RandomPicture(w, h, m->kind == NnModelKind::kUpconv7 ? 3 : 1, 5);
    const std::vector<uint8_t> want = Reference(*m, w, h, in);
    EXPECT_GT(Distinct(want), 32);
    for (uint32_t mask : kMasks) {
      SCOPED_TRACE(std::string(NnSelectKernels(mask).family));
      EXPECT_EQ(0, FarApart(RunNetwork(*m, w, h, in, mask, 3), want));
    }
  }
}

// One thread or many, first run or third: the same bytes, for each family.
TEST(NnNetwork, SameBytesAtEveryThreadCountAndRun) {
  const NnModel espcn = nntest::EspcnModel(16, 8, 21);
  const NnModel upconv7 = nntest::Upconv7Model({8, 8, 16, 16, 8, 8}, 22);
  for (const NnModel* m : {&espcn, &upconv7}) {
    const uint32_t w = 150, h = 75, c = m->kind == NnModelKind::kUpconv7 ? 3 : 1;
    const std::vector<float> in = RandomPicture(w, h, c, 3);
    for (uint32_t mask : kMasks) {
      SCOPED_TRACE(std::string(NnSelectKernels(mask).family));
      const std::vector<uint8_t> one = RunNetwork(*m, w, h, in, mask, 1);
      NnNetwork net;
      ASSERT_EQ(NnBuildResult::kOk, net.Build(*m, w, h, NnSelectKernels(mask), 7));
      std::vector<uint8_t> out(one.size());
      for (int run = 0; run < 3; ++run) {
        std::memset(out.data(), run, out.size());
        net.Run(in.data(), out.data());
        EXPECT_TRUE(out == one) << "run " << run;
      }
      EXPECT_TRUE(RunNetwork(*m, w, h, in, mask, 16) == one);
    }
  }
}

// A host may round toward zero or cut the x87 precision on its own thread:
// the tiles of the other threads follow it, so the bytes still do not depend
// on the thread count.
TEST(NnNetwork, EveryThreadTakesTheCallersFloatState) {
  const NnModel m = nntest::EspcnModel(16, 8, 31);
  const uint32_t w = 150, h = 75;
  const std::vector<float> in = RandomPicture(w, h, 1, 8);
  for (uint32_t mask : kMasks) {
    SCOPED_TRACE(std::string(NnSelectKernels(mask).family));
    const std::vector<uint8_t> usual = RunNetwork(m, w, h, in, mask, 1);
    const bool sse = std::string(NnSelectKernels(mask).family) != "portable";
    const NnFloatState saved = NnCaptureFloatState(sse);
    NnFloatState odd = saved;
    odd.x87 = uint16_t((saved.x87 & ~0x0F00u) | 0x0C00u);  // 24-bit precision, toward zero
    odd.mxcsr = saved.mxcsr | 0x6000u | 0x8040u;           // toward zero, flush and treat denormals as zero
    NnApplyFloatState(odd);
    const std::vector<uint8_t> one = RunNetwork(m, w, h, in, mask, 1);
    const std::vector<uint8_t> many = RunNetwork(m, w, h, in, mask, 7);
    NnApplyFloatState(saved);
    int differ = 0;
    FarApart(one, usual, &differ);
    std::printf("[ INFO     ] %s: %d bytes differ from the usual rounding\n", NnSelectKernels(mask).family, differ);
    EXPECT_TRUE(one == many);
  }
}

TEST(NnNetwork, RefusesLayersThatAreNotTheModel) {
  const NnKernels k = NnSelectKernels(0);
  NnNetwork net;
  NnModel m = nntest::EspcnModel(8, 4, 1);
  EXPECT_EQ(NnBuildResult::kBadSize, net.Build(m, 0, 5, k, 1));
  m.kind = NnModelKind::kUpconv7;  // espcn's layers under the other name: 1 channel in
  EXPECT_EQ(NnBuildResult::kBadNetwork, net.Build(m, 8, 8, k, 1));
  m = nntest::EspcnModel(8, 4, 1);
  m.layers[1].in = 7;  // the chain breaks
  EXPECT_EQ(NnBuildResult::kBadNetwork, net.Build(m, 8, 8, k, 1));
  m = nntest::EspcnModel(8, 4, 1);
  m.layers[0].padding = 1;  // the picture would shrink
  EXPECT_EQ(NnBuildResult::kBadNetwork, net.Build(m, 8, 8, k, 1));
  m = nntest::EspcnModel(8, 4, 1);
  m.layers.pop_back();  // nothing doubles the picture
  EXPECT_EQ(NnBuildResult::kBadNetwork, net.Build(m, 8, 8, k, 1));
  m = nntest::Upconv7Model({4, 4, 4, 4, 4}, 1);  // one convolution short of 7 pixels
  EXPECT_EQ(NnBuildResult::kBadNetwork, net.Build(m, 8, 8, k, 1));
  m = nntest::Upconv7Model({4, 4, 4, 4, 4, 4}, 1);
  m.layers.back().padding = 2;
  EXPECT_EQ(NnBuildResult::kBadNetwork, net.Build(m, 8, 8, k, 1));
  m.layers.back().padding = 3;
  EXPECT_EQ(NnBuildResult::kOk, net.Build(m, 8, 8, k, 1));
}

// The committed networks on their fixtures: our bytes within one level of
// the training framework's, with every family.
TEST(NnNetwork, RealNetworksMatchTheirFixtures) {
  int ran = 0;
  for (const char* name : {"upconv7", "espcn"}) {
    const std::vector<uint8_t> file = nntest::ReadFile(WeightsPath((std::string(name) + ".kaw").c_str()));
    const std::vector<uint8_t> data = nntest::ReadFile(WeightsPath((std::string(name) + "_fixture.bin").c_str()));
    if (file.empty() || data.empty()) {
      std::printf("[ SKIPPED  ] %s: plugins/weights/%s.kaw or %s_fixture.bin is not in this tree\n", name,
                  name, name);
      continue;
    }
    NnModel m;
    ASSERT_EQ(NnLoadResult::kOk, NnParseModel(file.data(), file.size(), &m)) << name;
    nntest::Fixture f;
    ASSERT_TRUE(nntest::ParseFixture(data, &f)) << name;
    ASSERT_EQ(m.kind == NnModelKind::kUpconv7 ? 3u : 1u, f.channels) << name;
    std::vector<float> in(f.input.size());
    for (size_t i = 0; i < in.size(); ++i) in[i] = f.input[i] / 255.0f;
    for (uint32_t mask : kMasks) {
      SCOPED_TRACE(std::string(name) + " " + NnSelectKernels(mask).family);
      int differ = 0;
      EXPECT_EQ(0, FarApart(RunNetwork(m, f.width, f.height, in, mask, 4), f.output, &differ));
      std::printf("[ INFO     ] %s %s: %d of %zu bytes one level off the framework's\n", name,
                  NnSelectKernels(mask).family, differ, f.output.size());
    }
    ++ran;
  }
  if (ran == 0) GTEST_SKIP() << "no weight files in plugins/weights yet";
}
