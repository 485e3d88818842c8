// The row kernel written once over a vector type, for the SIMD files to
// instantiate with their own registers: V supplies T (a register of
// V::kLanes floats), I (one of as many 32-bit integers) and the operations
// below. Six output pixels at a time: 32-bit code has eight registers, which
// hold six sums, the weights of one input value and its broadcast, so every
// weight load serves six multiply-adds and every input value is read once
// per group of output channels.
#include "nn/nn_kernels.h"

namespace {

// tanh(x) = sign(x) (1 - e) / (1 + e) with e = exp(-2|x|) = 2^t, t split into
// an integer and f in [-1/2, 1/2], 2^f by its Taylor polynomial: within 2e-7
// of the exact value. |x| beyond 9 gives 1 in float anyway.
template <class V>
inline typename V::T Tanh(typename V::T x) {
  using T = typename V::T;
  const T sign = V::And(x, V::Set(-0.0f));
  const T z = V::Min(V::AndNot(V::Set(-0.0f), x), V::Set(9.0f));
  const T t = V::Mul(z, V::Set(-2.8853900817779268f));  // -2 log2(e)
  typename V::I n;
  const T f = V::SplitNearest(t, &n);
  T p = V::Set(1.5403530393381606e-4f);
  p = V::MulAdd(p, f, V::Set(1.3333558146428443e-3f));
  p = V::MulAdd(p, f, V::Set(9.6181291076284772e-3f));
  p = V::MulAdd(p, f, V::Set(5.5504108664821580e-2f));
  p = V::MulAdd(p, f, V::Set(2.4022650695910071e-1f));
  p = V::MulAdd(p, f, V::Set(6.9314718055994531e-1f));
  p = V::MulAdd(p, f, V::Set(1.0f));
  const T e = V::ScaleByPow2(p, n);
  const T one = V::Set(1.0f);
  return V::Or(V::Div(V::Sub(one, e), V::Add(one, e)), sign);
}

template <class V>
inline typename V::T Activate(typename V::T v, NnActivation a) {
  if (a == NnActivation::kLeakyRelu) return V::Max(v, V::Mul(v, V::Set(kNnLeakySlope)));
  if (a == NnActivation::kTanh) return Tanh<V>(v);
  return v;
}

// P output pixels of one group of V::kLanes output channels. The sums are
// named variables rather than an array: GCC keeps an array in memory as well
// as in registers and stores every sum on every step.
template <class V, int CP, int P>
inline void Pixels(const NnConvRowArgs* a, const float* in, const float* wb, const float* bias,
                   float* out) {
  using T = typename V::T;
  const int32_t cp = CP ? CP : a->cp, span = a->k * cp, step = a->blocks * 8;
  const T b = V::Load(bias);
  T s0 = b, s1 = b, s2 = b, s3 = b, s4 = b, s5 = b;
  for (int32_t ky = 0; ky < a->k; ++ky) {
    // Two row pointers, so each of the six inputs is one base plus 0, 1 or 2
    // pixels: base + index * 4 or 8 in one addressing mode.
    const float* p0 = in + ky * a->in_stride;
    const float* p3 = p0 + 3 * cp;
    const float* wp = wb + size_t(ky) * span * 8;
    const float* const end = wp + size_t(span) * 8;
    for (; wp != end; wp += 8, ++p0, ++p3) {
      const T w = V::Load(wp);
      s0 = V::MulAdd(V::Splat(p0), w, s0);
      if (P > 1) s1 = V::MulAdd(V::Splat(p0 + cp), w, s1);
      if (P > 2) s2 = V::MulAdd(V::Splat(p0 + 2 * cp), w, s2);
      if (P > 3) s3 = V::MulAdd(V::Splat(p3), w, s3);
      if (P > 4) s4 = V::MulAdd(V::Splat(p3 + cp), w, s4);
      if (P > 5) s5 = V::MulAdd(V::Splat(p3 + 2 * cp), w, s5);
    }
  }
  const NnActivation act = a->activation;
  V::Store(out, Activate<V>(s0, act));
  if (P > 1) V::Store(out + step, Activate<V>(s1, act));
  if (P > 2) V::Store(out + 2 * step, Activate<V>(s2, act));
  if (P > 3) V::Store(out + 3 * step, Activate<V>(s3, act));
  if (P > 4) V::Store(out + 4 * step, Activate<V>(s4, act));
  if (P > 5) V::Store(out + 5 * step, Activate<V>(s5, act));
}

// CP: the floats per input pixel where the caller knows them (0 otherwise);
// then the six inputs are the row pointer plus constants, and the loop needs
// three general registers of the six 32-bit code has beside the frame.
template <class V, int CP>
void ConvRowOf(const NnConvRowArgs* a) {
  const int32_t cp = CP ? CP : a->cp, span = a->k * cp;
  // Group g of V::kLanes channels: its weights are every eight floats from
  // its offset inside block g * kLanes / 8.
  for (int32_t g = 0; g < a->blocks * 8 / V::kLanes; ++g) {
    const int32_t first = g * V::kLanes;
    const float* wb = a->weights + size_t(first / 8) * a->k * span * 8 + first % 8;
    const float* bias = a->bias + first;
    int32_t x = 0;
    for (; x + 6 <= a->n; x += 6)
      Pixels<V, CP, 6>(a, a->in + x * cp, wb, bias, a->out + size_t(x) * a->blocks * 8 + first);
    const float* in = a->in + x * cp;
    float* out = a->out + size_t(x) * a->blocks * 8 + first;
    switch (a->n - x) {
      case 5: Pixels<V, CP, 5>(a, in, wb, bias, out); break;
      case 4: Pixels<V, CP, 4>(a, in, wb, bias, out); break;
      case 3: Pixels<V, CP, 3>(a, in, wb, bias, out); break;
      case 2: Pixels<V, CP, 2>(a, in, wb, bias, out); break;
      case 1: Pixels<V, CP, 1>(a, in, wb, bias, out); break;
      default: break;
    }
  }
}

// The pixel sizes of our networks' layers get their own loops.
template <class V>
void ConvRow(const NnConvRowArgs* a) {
  switch (a->cp) {
    case 1: return ConvRowOf<V, 1>(a);
    case 3: return ConvRowOf<V, 3>(a);
    case 16: return ConvRowOf<V, 16>(a);
    case 32: return ConvRowOf<V, 32>(a);
    case 64: return ConvRowOf<V, 64>(a);
    case 128: return ConvRowOf<V, 128>(a);
    case 256: return ConvRowOf<V, 256>(a);
    default: return ConvRowOf<V, 0>(a);
  }
}

}  // namespace
