// Weight files for the tests: models of either kind with seeded random
// weights, written in the weight file format, and the fixture files that the
// converter and the trainer commit beside the real weights.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "nn/nn_model.h"

namespace nntest {

inline void PutU32(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}
inline void PutFloat(std::vector<uint8_t>* b, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(b, v);
}

inline std::vector<uint8_t> WeightFile(const NnModel& m) {
  std::vector<uint8_t> b = {'K', 'A', 'W', '1'};
  PutU32(&b, uint32_t(m.kind));
  PutU32(&b, uint32_t(m.layers.size()));
  for (const NnLayer& l : m.layers) {
    for (uint32_t v : {uint32_t(l.kind), l.in, l.out, l.kernel, l.stride, l.padding, uint32_t(l.activation)})
      PutU32(&b, v);
    for (float f : l.weights) PutFloat(&b, f);
    for (float f : l.bias) PutFloat(&b, f);
  }
  return b;
}

// A layer's fields, its weights and bias zero.
inline NnLayer MakeLayer(NnLayerKind kind, uint32_t in, uint32_t out, uint32_t k, uint32_t stride,
                         uint32_t pad, NnActivation act) {
  NnLayer l;
  l.kind = kind;
  l.in = in;
  l.out = out;
  l.kernel = k;
  l.stride = stride;
  l.padding = pad;
  l.activation = act;
  l.weights.resize(NnWeightCount(l));
  l.bias.resize(kind == NnLayerKind::kPixelShuffle ? 0 : out);
  return l;
}

// A layer with weights uniform in +-scale / sqrt(fan-in), so activations stay
// in a range where every output byte is neither 0 nor 255 most of the time.
inline NnLayer RandomLayer(NnLayerKind kind, uint32_t in, uint32_t out, uint32_t k, uint32_t stride,
                           uint32_t pad, NnActivation act, std::mt19937& rng, float scale = 1.5f) {
  NnLayer l = MakeLayer(kind, in, out, k, stride, pad, act);
  const float fan = float(kind == NnLayerKind::kTransposedConv ? in * k * k / 4 : in * k * k);
  std::uniform_real_distribution<float> u(-scale / std::sqrt(fan), scale / std::sqrt(fan));
  for (float& w : l.weights) w = u(rng);
  std::uniform_real_distribution<float> b(-0.1f, 0.3f);
  for (float& v : l.bias) v = b(rng);
  return l;
}

// The upconv7 layer chain with the given channel counts (real: 16, 32, 64,
// 128, 128, 256).
inline NnModel Upconv7Model(const std::vector<uint32_t>& widths, unsigned seed) {
  std::mt19937 rng(seed);
  NnModel m;
  m.kind = NnModelKind::kUpconv7;
  uint32_t in = 3;
  for (uint32_t w : widths) {
    m.layers.push_back(RandomLayer(NnLayerKind::kConv, in, w, 3, 1, 0, NnActivation::kLeakyRelu, rng));
    in = w;
  }
  m.layers.push_back(RandomLayer(NnLayerKind::kTransposedConv, in, 3, 4, 2, 3, NnActivation::kNone, rng, 1.0f));
  for (float& b : m.layers.back().bias) b = 0.5f;  // centred in [0,1]
  return m;
}

// The espcn layer chain with the given hidden widths (real: 64, 32).
inline NnModel EspcnModel(uint32_t first, uint32_t second, unsigned seed) {
  std::mt19937 rng(seed);
  NnModel m;
  m.kind = NnModelKind::kEspcn;
  m.layers.push_back(RandomLayer(NnLayerKind::kConv, 1, first, 5, 1, 2, NnActivation::kTanh, rng, 3.0f));
  m.layers.push_back(RandomLayer(NnLayerKind::kConv, first, second, 3, 1, 1, NnActivation::kTanh, rng, 2.0f));
  m.layers.push_back(RandomLayer(NnLayerKind::kConv, second, 4, 3, 1, 1, NnActivation::kNone, rng, 0.5f));
  for (float& b : m.layers.back().bias) b = 0.5f;
  m.layers.push_back(RandomLayer(NnLayerKind::kPixelShuffle, 4, 1, 0, 2, 0, NnActivation::kNone, rng));
  return m;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return data;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  return data;
}

// A fixture: an input picture and the training framework's output for it.
struct Fixture {
  uint32_t width = 0, height = 0, channels = 0;
  std::vector<uint8_t> input, output;
};

inline bool ParseFixture(const std::vector<uint8_t>& d, Fixture* f) {
  if (d.size() < 16 || std::memcmp(d.data(), "KAF1", 4) != 0) return false;
  auto u32 = [&](size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
  };
  f->width = u32(4);
  f->height = u32(8);
  f->channels = u32(12);
  const size_t in = size_t(f->width) * f->height * f->channels;
  if (f->width == 0 || f->height == 0 || f->width > 4096 || f->height > 4096 ||
      d.size() != 16 + in * 5)
    return false;
  f->input.assign(d.begin() + 16, d.begin() + 16 + in);
  f->output.assign(d.begin() + 16 + in, d.end());
  return true;
}

}  // namespace nntest
