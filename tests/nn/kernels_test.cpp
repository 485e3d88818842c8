// The row kernels of every family against the convolution formula, in
// double, through the project's kernel harness: output inside guard bytes,
// input ending at a no-access page, odd widths around every register block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernel_check.h"
#include "nn/nn_kernels.h"

namespace {

struct Family {
  const char* name;
  uint32_t mask;
};
// Each mask selects one family where the processor has it; a family the
// processor lacks falls back to the next, which the name check reports.
const Family kFamilies[] = {{"portable", kNnNoSse2 | kNnNoAvx2}, {"sse2", kNnNoAvx2}, {"avx2", 0}};

// The formula: bias plus the sum over the window, then the activation.
double Expected(const std::vector<float>& in, ptrdiff_t stride, int cp, int k, const std::vector<float>& w,
                const std::vector<float>& bias, int blocks, int x, int o, NnActivation act, double* magnitude) {
  const int b = o / 8, lane = o % 8;
  double sum = bias[o], mag = std::fabs(bias[o]);
  for (int ky = 0; ky < k; ++ky)
    for (int kx = 0; kx < k; ++kx)
      for (int c = 0; c < cp; ++c) {
        const double term = double(in[ky * stride + (x + kx) * cp + c]) *
                            w[((size_t(b) * k + ky) * k + kx) * cp * 8 + size_t(c) * 8 + lane];
        sum += term;
        mag += std::fabs(term);
      }
  (void)blocks;
  *magnitude = mag;
  if (act == NnActivation::kLeakyRelu && sum < 0) sum *= 0.1;
  if (act == NnActivation::kTanh) sum = std::tanh(sum);
  return sum;
}

}  // namespace

TEST(NnKernels, EveryFamilyFollowsTheFormula) {
  const NnActivation acts[] = {NnActivation::kNone, NnActivation::kLeakyRelu, NnActivation::kTanh};
  struct Shape {
    int cp, k, blocks;
  } shapes[] = {{1, 5, 1}, {3, 3, 2}, {8, 3, 1}, {16, 3, 3}, {8, 1, 2}, {24, 2, 1}};
  for (const Family& f : kFamilies) {
    const NnKernels kernels = NnSelectKernels(f.mask);
    if (std::strcmp(kernels.family, f.name) != 0) {
      std::printf("[ INFO     ] no %s kernels on this processor\n", f.name);
      continue;
    }
    unsigned seed = 1;
    for (const Shape& s : shapes)
      for (int n : kacheck::OddWidths()) {
        if (n > 70) continue;
        const NnActivation act = acts[seed % 3];
        kacheck::Rng rng(seed++);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        const int cols = (n + s.k - 1) * s.cp;
        std::vector<float> in(size_t(cols) * s.k), w(size_t(s.blocks) * s.k * s.k * s.cp * 8),
            bias(size_t(s.blocks) * 8);
        for (float& v : in) v = u(rng);
        for (float& v : w) v = u(rng) * 2.0f / s.k;
        for (float& v : bias) v = u(rng);
        // The input as the kernel sees it, rows packed or apart by an odd
        // number of floats; its last float is the last byte before a fence.
        const int stride = cols + (seed % 2 ? 0 : 5);
        kacheck::FencedWindow window(cols * 4, s.k, stride * 4);
        for (int y = 0; y < s.k; ++y) std::memcpy(window.row(y), &in[size_t(y) * cols], size_t(cols) * 4);
        const int out_bytes = n * s.blocks * 32;
        kacheck::GuardedPlane out(out_bytes, 1, 0);
        NnConvRowArgs a;
        a.in = reinterpret_cast<const float*>(window.origin());
        a.in_stride = stride;
        a.cp = s.cp;
        a.k = s.k;
        a.weights = w.data();
        a.bias = bias.data();
        a.blocks = s.blocks;
        a.out = reinterpret_cast<float*>(out.row(0));
        a.n = n;
        a.activation = act;
        char label[128];
        std::snprintf(label, sizeof label, "%s cp=%d k=%d blocks=%d n=%d act=%d stride=%d", f.name, s.cp,
                      s.k, s.blocks, n, int(act), stride);
        kacheck::ReadFenceLabel() = label;
        kernels.conv_row(&a);
        ASSERT_TRUE(out.GuardsIntact()) << label;
        int bad = 0;
        for (int x = 0; x < n && bad < 5; ++x)
          for (int o = 0; o < s.blocks * 8; ++o) {
            double mag;
            const double want = Expected(in, cols, s.cp, s.k, w, bias, s.blocks, x, o, act, &mag);
            float got;
            std::memcpy(&got, out.row(0) + (size_t(x) * s.blocks * 8 + o) * 4, 4);
            // Float sums of up to 144 terms: within 3e-6 of the sum of their
            // magnitudes; tanh's polynomial adds 4e-7.
            if (std::fabs(got - want) > 3e-6 * mag + 4e-7) {
              ADD_FAILURE() << label << " x=" << x << " o=" << o << ": " << got << " vs " << want;
              ++bad;
            }
          }
      }
  }
}
