// Each layer of the portable reference against values worked out by hand,
// and the weight file reader on whole, cut and broken files.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "nn/nn_reference.h"
#include "nn_test_models.h"

namespace {

NnTensor Make(int c, int h, int w, const std::vector<float>& v) {
  NnTensor t(c, h, w);
  t.v = v;
  return t;
}

NnLayer Layer(NnLayerKind kind, uint32_t in, uint32_t out, uint32_t k, uint32_t stride, uint32_t pad,
              std::vector<float> weights, std::vector<float> bias,
              NnActivation act = NnActivation::kNone) {
  NnLayer l = nntest::MakeLayer(kind, in, out, k, stride, pad, act);
  l.weights = std::move(weights);
  l.bias = std::move(bias);
  return l;
}

void ExpectTensor(const NnTensor& t, int c, int h, int w, const std::vector<float>& want) {
  ASSERT_EQ(c, t.c);
  ASSERT_EQ(h, t.h);
  ASSERT_EQ(w, t.w);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(want[i], t.v[i], 1e-5) << "value " << i;
}

}  // namespace

// A cross-shaped kernel over 1..9 with zero padding 1: each output is its
// pixel plus its four neighbours inside the picture, plus the bias.
TEST(NnReference, ConvolutionWithZeroPadding) {
  const NnTensor in = Make(1, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  const NnLayer l = Layer(NnLayerKind::kConv, 1, 1, 3, 1, 1, {0, 1, 0, 1, 1, 1, 0, 1, 0}, {0.5f});
  ExpectTensor(NnRefConv2d(in, l), 1, 3, 3, {7.5f, 11.5f, 11.5f, 17.5f, 25.5f, 23.5f, 19.5f, 29.5f, 23.5f});
}

// Two input channels, two outputs, valid 2x2 windows: output 0 sums channel 0's
// window, output 1 doubles channel 1's top-left pixel; then the leaky
// rectifier scales the negative sums by 0.1.
TEST(NnReference, ConvolutionMixesChannelsThenLeakyRelu) {
  const NnTensor in = Make(2, 2, 3, {1, 2, 3, 4, 5, 6, -1, -2, -3, -4, -5, -6});
  const NnLayer l = Layer(NnLayerKind::kConv, 2, 2, 2, 1, 0,
                          {1, 1, 1, 1, 0, 0, 0, 0,   // out 0: in 0 all ones, in 1 nothing
                           0, 0, 0, 0, 2, 0, 0, 0},  // out 1: in 1 top left times 2
                          {-14, 1}, NnActivation::kLeakyRelu);
  // out 0: 12 - 14 = -2 -> -0.2, 16 - 14 = 2; out 1: -2 + 1 = -1 -> -0.1, -4 + 1 -> -0.3.
  ExpectTensor(NnRefConv2d(in, l), 2, 1, 2, {-0.2f, 2.0f, -0.1f, -0.3f});
}

// Stride 2, kernel 2: each input pixel stamps its own copy of the kernel.
TEST(NnReference, TransposedConvolutionStampsTheKernel) {
  const NnTensor in = Make(1, 1, 2, {1, 2});
  const NnLayer l = Layer(NnLayerKind::kTransposedConv, 1, 1, 2, 2, 0, {1, 2, 3, 4}, {0});
  ExpectTensor(NnRefConvTranspose2d(in, l), 1, 2, 4, {1, 2, 2, 4, 3, 4, 6, 8});
}

// Kernel 3, stride 2: the stamps overlap in one column; padding 1 crops one
// pixel from every side of the 5x3 result, leaving its middle row's middle.
TEST(NnReference, TransposedConvolutionOverlapsAndCrops) {
  const NnTensor in = Make(1, 1, 2, {1, 2});
  NnLayer l = Layer(NnLayerKind::kTransposedConv, 1, 1, 3, 2, 0, std::vector<float>(9, 1.0f), {0.25f});
  ExpectTensor(NnRefConvTranspose2d(in, l), 1, 3, 5,
               {1.25f, 1.25f, 3.25f, 2.25f, 2.25f, 1.25f, 1.25f, 3.25f, 2.25f, 2.25f, 1.25f, 1.25f, 3.25f, 2.25f, 2.25f});
  l.padding = 1;
  ExpectTensor(NnRefConvTranspose2d(in, l), 1, 1, 3, {1.25f, 3.25f, 2.25f});
}

TEST(NnReference, Activations) {
  NnTensor t = Make(1, 1, 4, {-2.0f, 0.0f, 0.5f, -3.0f});
  NnRefActivate(&t, NnActivation::kLeakyRelu);
  ExpectTensor(t, 1, 1, 4, {-0.2f, 0.0f, 0.5f, -0.3f});
  t = Make(1, 1, 4, {-3.0f, 0.0f, 0.5f, 10.0f});
  NnRefActivate(&t, NnActivation::kTanh);
  ExpectTensor(t, 1, 1, 4, {-0.99505475f, 0.0f, 0.46211716f, 1.0f});
}

// Channel c * 4 + dy * 2 + dx lands at (2y + dy, 2x + dx) of channel c.
TEST(NnReference, PixelShuffleOrder) {
  const NnTensor in = Make(8, 1, 1, {0, 1, 2, 3, 4, 5, 6, 7});
  ExpectTensor(NnRefPixelShuffle(in, 2), 2, 2, 2, {0, 1, 2, 3, 4, 5, 6, 7});
  const NnTensor wide = Make(4, 1, 2, {0, 10, 1, 11, 2, 12, 3, 13});
  ExpectTensor(NnRefPixelShuffle(wide, 2), 1, 2, 4, {0, 1, 10, 11, 2, 3, 12, 13});
}

TEST(NnReference, EdgeReplicatePadding) {
  const NnTensor in = Make(1, 2, 2, {1, 2, 3, 4});
  ExpectTensor(NnRefPadReplicate(in, 1), 1, 4, 4, {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4});
}

TEST(NnReference, OutputBytesClampAndRound) {
  EXPECT_EQ(0, NnToByte(-0.1f));
  EXPECT_EQ(0, NnToByte(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(128, NnToByte(0.5f));
  EXPECT_EQ(51, NnToByte(0.2f));
  EXPECT_EQ(1, NnToByte(1.0f / 255.0f));
  EXPECT_EQ(255, NnToByte(1.2f));
}

TEST(NnWeightFile, ReadsWhatTheFormatWrites) {
  const NnModel m = nntest::EspcnModel(8, 4, 3);
  const std::vector<uint8_t> file = nntest::WeightFile(m);
  NnModel back;
  ASSERT_EQ(NnLoadResult::kOk, NnParseModel(file.data(), file.size(), &back));
  EXPECT_EQ(NnModelKind::kEspcn, back.kind);
  ASSERT_EQ(m.layers.size(), back.layers.size());
  for (size_t i = 0; i < m.layers.size(); ++i) {
    EXPECT_EQ(m.layers[i].kind, back.layers[i].kind);
    EXPECT_EQ(m.layers[i].padding, back.layers[i].padding);
    EXPECT_EQ(m.layers[i].activation, back.layers[i].activation);
    EXPECT_EQ(m.layers[i].weights, back.layers[i].weights);
    EXPECT_EQ(m.layers[i].bias, back.layers[i].bias);
  }
}

// Every cut of a whole file is refused, as is every broken field.
TEST(NnWeightFile, RefusesCutAndBrokenFiles) {
  const std::vector<uint8_t> file = nntest::WeightFile(nntest::Upconv7Model({4, 4}, 1));
  NnModel m;
  for (size_t n = 0; n < file.size(); ++n)
    EXPECT_NE(NnLoadResult::kOk, NnParseModel(file.data(), n, &m)) << "cut at " << n;
  EXPECT_EQ(NnLoadResult::kTruncated, NnParseModel(nullptr, 0, &m));
  std::vector<uint8_t> longer = file;
  longer.push_back(0);
  EXPECT_EQ(NnLoadResult::kTrailing, NnParseModel(longer.data(), longer.size(), &m));

  // Byte offsets of the first layer's fields: magic 0, model 4, count 8, then kind 12, ...
  struct Case {
    size_t at;
    uint32_t value;
    NnLoadResult want;
  } cases[] = {
      {0, 0x3157414Bu + 1, NnLoadResult::kBadMagic},  // "KAW1" changed
      {4, 3, NnLoadResult::kBadModel},
      {8, 0, NnLoadResult::kBadLayer},                 // no layers
      {12, 4, NnLoadResult::kBadLayer},                // layer kind
      {16, 0, NnLoadResult::kBadLayer},                // no input channels
      {24, 0, NnLoadResult::kBadLayer},                // kernel 0
      {28, 0, NnLoadResult::kBadLayer},                // stride 0
      {32, 3, NnLoadResult::kBadLayer},                // padding not below the kernel
      {36, 3, NnLoadResult::kBadLayer},                // activation
      {40, 0x7FC00000u, NnLoadResult::kNotFinite},     // the first weight NaN
      {40, 0x7F800000u, NnLoadResult::kNotFinite},     // infinite
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> broken = file;
    for (int i = 0; i < 4; ++i) broken[c.at + i] = uint8_t(c.value >> (8 * i));
    EXPECT_EQ(c.want, NnParseModel(broken.data(), broken.size(), &m)) << "field at " << c.at;
  }
  // A shuffle whose channels do not divide by the factor squared.
  NnModel bad = nntest::EspcnModel(8, 4, 2);
  bad.layers.back().in = 3;
  const std::vector<uint8_t> shuffle = nntest::WeightFile(bad);
  EXPECT_EQ(NnLoadResult::kBadLayer, NnParseModel(shuffle.data(), shuffle.size(), &m));
}
