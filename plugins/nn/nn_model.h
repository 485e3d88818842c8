// A network as our weight files describe it ("KAW1", little-endian): the
// model it is, then its layers in order with their weights in the training
// framework's layouts. Parsing checks that the file is whole and that every
// layer's fields are ones our inference runs; whether the layers make the
// named model's network is the network builder's check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class NnModelKind : uint32_t {
  kUpconv7 = 1,  // RGB in [0,1], padded by 7 pixels edge-replicated, valid convolutions
  kEspcn = 2,    // luma in [0,1], zero-padded convolutions, pixel shuffle by 2 at the end
};

enum class NnLayerKind : uint32_t {
  kConv = 1,            // weights [out][in][k][k]
  kTransposedConv = 2,  // weights [in][out][k][k]
  kPixelShuffle = 3,    // factor in `stride`, no weights
};

enum class NnActivation : uint32_t { kNone = 0, kLeakyRelu = 1, kTanh = 2 };

// The slope of the leaky rectifier on negative values.
constexpr float kNnLeakySlope = 0.1f;

struct NnLayer {
  NnLayerKind kind = NnLayerKind::kConv;
  uint32_t in = 0, out = 0;
  uint32_t kernel = 0, stride = 1, padding = 0;
  NnActivation activation = NnActivation::kNone;
  std::vector<float> weights;
  std::vector<float> bias;
};

struct NnModel {
  NnModelKind kind = NnModelKind::kEspcn;
  std::vector<NnLayer> layers;
};

enum class NnLoadResult {
  kOk,
  kTruncated,    // the file ends inside a field
  kBadMagic,     // not "KAW1"
  kBadModel,     // a model number we do not know
  kBadLayer,     // a layer kind, size or activation out of range
  kTrailing,     // bytes after the last layer
  kNotFinite,    // a weight or bias is NaN or infinite
  kNoMemory,
};

const char* NnLoadResultText(NnLoadResult result);

NnLoadResult NnParseModel(const uint8_t* data, size_t size, NnModel* model);

// Weights of a layer: out*in*k*k for both convolution kinds, none for a shuffle.
size_t NnWeightCount(const NnLayer& layer);
