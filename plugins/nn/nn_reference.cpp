/*
 * Evaluates a model with plain loops, each layer taking a whole tensor and returning a new one.
 * NnRefRun widens the input with repeated edge pixels, hands each layer's result to the next and,
 * for models other than upconv7, cuts off what that border has become. The convolutions sum in
 * double and round to float once per output, just before the activation. No state is kept between
 * calls.
 */
#include "nn/nn_reference.h"

#include <cmath>

NnTensor NnRefConv2d(const NnTensor& in, const NnLayer& l) {
  const int k = int(l.kernel), s = int(l.stride), p = int(l.padding);
  // The count of places where the kernel fits: 10 rows with padding 1 and a kernel of 3 give 10
  // rows at stride 1 and 9 / 2 + 1 = 5 at stride 2.
  const int oh = (in.h + 2 * p - k) / s + 1, ow = (in.w + 2 * p - k) / s + 1;
  NnTensor out(int(l.out), oh > 0 ? oh : 0, ow > 0 ? ow : 0);
  for (int o = 0; o < out.c; ++o)
    for (int y = 0; y < out.h; ++y)
      for (int x = 0; x < out.w; ++x) {
        double sum = l.bias[o];
        for (int i = 0; i < in.c; ++i)
          for (int ky = 0; ky < k; ++ky)
            for (int kx = 0; kx < k; ++kx) {
              const int iy = y * s - p + ky, ix = x * s - p + kx;
              // Skipping these taps is the zero padding, since a zero there would add nothing to
              // the sum.
              if (iy < 0 || iy >= in.h || ix < 0 || ix >= in.w) continue;
              sum +=
                  double(l.weights[((size_t(o) * in.c + i) * k + ky) * k + kx]) * in.at(i, iy, ix);
            }
        out.at(o, y, x) = float(sum);
      }
  NnRefActivate(&out, l.activation);
  return out;
}

NnTensor NnRefConvTranspose2d(const NnTensor& in, const NnLayer& l) {
  const int k = int(l.kernel), s = int(l.stride), p = int(l.padding);
  // For example 4 rows at stride 2 with padding 1 and a kernel of 4 become 3 * 2 - 2 + 4 = 8.
  const int oh = (in.h - 1) * s - 2 * p + k, ow = (in.w - 1) * s - 2 * p + k;
  const int c = int(l.out);
  // Kernels larger than the stride overlap in the output, so a sum is complete only after the
  // whole input has been spread. Bias and activation have to wait until then.
  std::vector<double> sum(size_t(c) * (oh > 0 ? oh : 0) * (ow > 0 ? ow : 0), 0.0);
  for (int i = 0; i < in.c; ++i)
    for (int y = 0; y < in.h; ++y)
      for (int x = 0; x < in.w; ++x)
        for (int o = 0; o < c; ++o)
          for (int ky = 0; ky < k; ++ky)
            for (int kx = 0; kx < k; ++kx) {
              const int oy = y * s - p + ky, ox = x * s - p + kx;
              if (oy < 0 || oy >= oh || ox < 0 || ox >= ow) continue;
              sum[(size_t(o) * oh + oy) * ow + ox] +=
                  double(l.weights[((size_t(i) * c + o) * k + ky) * k + kx]) * in.at(i, y, x);
            }
  NnTensor out(c, oh > 0 ? oh : 0, ow > 0 ? ow : 0);
  for (int o = 0; o < c; ++o)
    for (size_t j = 0; j < size_t(out.h) * out.w; ++j)
      out.v[size_t(o) * out.h * out.w + j] = float(sum[size_t(o) * out.h * out.w + j] + l.bias[o]);
  NnRefActivate(&out, l.activation);
  return out;
}

void NnRefActivate(NnTensor* t, NnActivation a) {
  for (float& f : t->v) {
    if (a == NnActivation::kLeakyRelu && f < 0) f *= kNnLeakySlope;
    if (a == NnActivation::kTanh) f = float(std::tanh(double(f)));
  }
}

// With r = 2, output channel 0 at row 3, column 4 comes from input channel 1 * 2 + 0 = 2 at row 1,
// column 2.
NnTensor NnRefPixelShuffle(const NnTensor& in, int r) {
  NnTensor out(in.c / (r * r), in.h * r, in.w * r);
  for (int c = 0; c < out.c; ++c)
    for (int y = 0; y < out.h; ++y)
      for (int x = 0; x < out.w; ++x)
        out.at(c, y, x) = in.at(c * r * r + (y % r) * r + x % r, y / r, x / r);
  return out;
}

NnTensor NnRefPadReplicate(const NnTensor& in, int pad) {
  NnTensor out(in.c, in.h + 2 * pad, in.w + 2 * pad);
  for (int c = 0; c < out.c; ++c)
    for (int y = 0; y < out.h; ++y)
      for (int x = 0; x < out.w; ++x) {
        // The input needs at least one row and one column, or there is no edge to repeat.
        const int sy = y - pad < 0 ? 0 : y - pad >= in.h ? in.h - 1 : y - pad;
        const int sx = x - pad < 0 ? 0 : x - pad >= in.w ? in.w - 1 : x - pad;
        out.at(c, y, x) = in.at(c, sy, sx);
      }
  return out;
}

NnTensor NnRefRun(const NnModel& model, const NnTensor& input) {
  int reach = 0;
  for (const NnLayer& l : model.layers)
    if (l.kind == NnLayerKind::kConv) reach += int(l.padding);
  NnTensor t = NnRefPadReplicate(input, model.kind == NnModelKind::kUpconv7 ? 7 : reach);
  for (const NnLayer& l : model.layers) {
    switch (l.kind) {
      case NnLayerKind::kConv: t = NnRefConv2d(t, l); break;
      case NnLayerKind::kTransposedConv: t = NnRefConvTranspose2d(t, l); break;
      case NnLayerKind::kPixelShuffle: t = NnRefPixelShuffle(t, int(l.stride)); break;
    }
  }
  // The cut counts on a model that doubles the picture: with a reach of 4, 10 rows are padded to
  // 18, become 36, and lose 8 at each end to leave 20.
  if (model.kind == NnModelKind::kUpconv7 || reach == 0) return t;
  // The enlarged replicated border goes: what is left is 2W x 2H.
  NnTensor kept(t.c, t.h - 4 * reach, t.w - 4 * reach);
  for (int c = 0; c < kept.c; ++c)
    for (int y = 0; y < kept.h; ++y)
      for (int x = 0; x < kept.w; ++x) kept.at(c, y, x) = t.at(c, y + 2 * reach, x + 2 * reach);
  return kept;
}

uint8_t NnToByte(float v) {
  // Both limits are tested before the conversion because a float outside the range of int has no
  // defined integer value.
  if (!(v > 0.0f)) return 0;  // NaN too
  if (v >= 1.0f) return 255;
  return uint8_t(int(v * 255.0f + 0.5f));
}
