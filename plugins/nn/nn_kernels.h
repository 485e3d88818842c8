// The convolution row kernels of the network, portable first with SIMD
// overrides chosen at run time.
//
// One call computes one row of `n` output pixels of a stride-1 convolution,
// all output channels, from `k` input rows. Pixels are stored with their
// channels side by side: an input pixel holds `cp` floats (every one a real
// input channel, those the weights do not use being zero), an output pixel
// 8 * `blocks` floats. Weights are packed in blocks of eight output channels:
// [block][ky][kx][c < cp][8], so that for one row of the kernel the weights
// and the input both run straight through memory; bias is [block][8]. Output
// channels beyond the layer's own have zero weights and bias and come out
// zero, which the next layer's zero weights for them ignore.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nn/nn_model.h"

struct NnConvRowArgs {
  const float* in;     // first input row, at the first pixel the kernel covers
  ptrdiff_t in_stride;  // floats from one input row to the next
  int32_t cp;          // floats per input pixel
  int32_t k;           // kernel size
  const float* weights;
  const float* bias;
  int32_t blocks;      // output channels / 8
  float* out;
  int32_t n;           // output pixels
  NnActivation activation;
};

typedef void (*NnConvRowFn)(const NnConvRowArgs* args);

void NnConvRow_Portable(const NnConvRowArgs* args);
void NnConvRow_SSE2(const NnConvRowArgs* args);
void NnConvRow_AVX2(const NnConvRowArgs* args);  // AVX2 with FMA

// CPU mask bits: a set bit keeps that family out even where the processor has it.
enum : uint32_t { kNnNoSse2 = 1u << 0, kNnNoAvx2 = 1u << 1 };

struct NnKernels {
  NnConvRowFn conv_row;
  const char* family;  // "portable", "sse2" or "avx2"
};

// The fastest family the processor runs and the mask allows.
NnKernels NnSelectKernels(uint32_t mask);

