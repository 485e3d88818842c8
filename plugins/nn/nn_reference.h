// The portable reference of every layer our networks use, written as the
// training framework defines them, on planar tensors (channel, row, column),
// sums in double. Slow and plain: it is what the fast network is checked
// against, and it runs any size the layers accept.
#pragma once

#include <cstdint>
#include <vector>

#include "nn/nn_model.h"

struct NnTensor {
  int c = 0, h = 0, w = 0;
  std::vector<float> v;
  NnTensor() = default;
  NnTensor(int channels, int height, int width)
      : c(channels), h(height), w(width), v(size_t(channels) * height * width, 0.0f) {}
  float& at(int ch, int y, int x) { return v[(size_t(ch) * h + y) * w + x]; }
  float at(int ch, int y, int x) const { return v[(size_t(ch) * h + y) * w + x]; }
};

// Convolution with zero padding of `padding` on every side and any stride;
// weights [out][in][k][k], then the layer's activation.
NnTensor NnRefConv2d(const NnTensor& in, const NnLayer& layer);
// Transposed convolution: every input pixel spreads its kernel over the
// output at `stride` times its position minus `padding`; weights
// [in][out][k][k], then the layer's activation.
NnTensor NnRefConvTranspose2d(const NnTensor& in, const NnLayer& layer);
void NnRefActivate(NnTensor* t, NnActivation activation);
// Depth to space: output channel c at (factor*y + dy, factor*x + dx) is input
// channel c*factor*factor + dy*factor + dx at (y, x).
NnTensor NnRefPixelShuffle(const NnTensor& in, int factor);
// Repeats the outermost pixels `pad` times on every side.
NnTensor NnRefPadReplicate(const NnTensor& in, int pad);

// The whole model on an input of its channels (the 7-pixel padding of
// upconv7 included; espcn's convolutions on the input with its reach of
// edge-replicated pixels, whose enlargement is cut off); the result is not
// clamped.
NnTensor NnRefRun(const NnModel& model, const NnTensor& input);

// The 8-bit value of a network output: clamped to [0,1], times 255, nearest.
uint8_t NnToByte(float v);
