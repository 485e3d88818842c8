// Plain C++ at the i686 baseline; the reference the SIMD kernels are held to.
#include <cmath>

#include "nn/nn_kernels.h"

// Sums each block of eight output channels over the k by k window, starting from the bias, and
// applies the activation only to the finished sum.
void NnConvRow_Portable(const NnConvRowArgs* a) {
  const int32_t span = a->k * a->cp;  // floats of one kernel row
  for (int32_t b = 0; b < a->blocks; ++b) {
    const float* wb = a->weights + size_t(b) * a->k * span * 8;
    for (int32_t x = 0; x < a->n; ++x) {
      float acc[8];
      for (int l = 0; l < 8; ++l) acc[l] = a->bias[b * 8 + l];
      for (int32_t ky = 0; ky < a->k; ++ky) {
        // Windows of neighbouring pixels overlap, so each input row must hold n + k - 1 pixels.
        const float* ip = a->in + ky * a->in_stride + x * a->cp;
        const float* wp = wb + size_t(ky) * span * 8;
        for (int32_t t = 0; t < span; ++t, wp += 8) {
          const float v = ip[t];
          for (int l = 0; l < 8; ++l) acc[l] += v * wp[l];
        }
      }
      // A pixel's blocks lie side by side: with 4 blocks, block 1 of pixel 2 starts at float 72.
      float* op = a->out + (size_t(x) * a->blocks + b) * 8;
      for (int l = 0; l < 8; ++l) {
        float v = acc[l];
        if (a->activation == NnActivation::kLeakyRelu && v < 0) v *= kNnLeakySlope;
        if (a->activation == NnActivation::kTanh) v = std::tanh(v);
        op[l] = v;
      }
    }
  }
}
