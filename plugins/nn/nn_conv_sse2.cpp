// SSE2: four output channels a register, so each block of eight runs as two
// halves; six output pixels at a time, in six sums beside the weights and the
// product.
#include <emmintrin.h>

#include "nn/nn_kernels.h"

namespace {

// tanh(x) = sign(x) (1 - e) / (1 + e) with e = exp(-2|x|), as in the AVX2
// kernel; SSE2 has no rounding instruction, the conversion rounds to nearest.
inline __m128 Tanh(__m128 x) {
  const __m128 sign = _mm_and_ps(x, _mm_set1_ps(-0.0f));
  const __m128 z = _mm_min_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), x), _mm_set1_ps(9.0f));
  const __m128 t = _mm_mul_ps(z, _mm_set1_ps(-2.8853900817779268f));
  const __m128i ni = _mm_cvtps_epi32(t);
  const __m128 f = _mm_sub_ps(t, _mm_cvtepi32_ps(ni));
  __m128 p = _mm_set1_ps(1.5403530393381606e-4f);
  p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(1.3333558146428443e-3f));
  p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(9.6181291076284772e-3f));
  p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(5.5504108664821580e-2f));
  p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(2.4022650695910071e-1f));
  p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(6.9314718055994531e-1f));
  p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(1.0f));
  const __m128 e = _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(p), _mm_slli_epi32(ni, 23)));
  const __m128 one = _mm_set1_ps(1.0f);
  return _mm_or_ps(_mm_div_ps(_mm_sub_ps(one, e), _mm_add_ps(one, e)), sign);
}

inline __m128 Activate(__m128 v, NnActivation a) {
  if (a == NnActivation::kLeakyRelu) return _mm_max_ps(v, _mm_mul_ps(v, _mm_set1_ps(kNnLeakySlope)));
  if (a == NnActivation::kTanh) return Tanh(v);
  return v;
}

inline __m128 Splat(const float* p) { return _mm_set1_ps(*p); }

// P output pixels of one half block (four channels).
template <int P>
inline void Pixels(const NnConvRowArgs* a, const float* in, const float* wb, const float* bias,
                   float* out) {
  const int32_t cp = a->cp, span = a->k * cp, step = a->blocks * 8;
  __m128 acc[P];
  for (int j = 0; j < P; ++j) acc[j] = _mm_loadu_ps(bias);
  for (int32_t ky = 0; ky < a->k; ++ky) {
    const float* p0 = in + ky * a->in_stride;
    const float* p3 = p0 + 3 * cp;
    const float* wp = wb + size_t(ky) * span * 8;
    for (int32_t t = 0; t < span; ++t, wp += 8, ++p0, ++p3) {
      const __m128 w = _mm_loadu_ps(wp);
      acc[0] = _mm_add_ps(acc[0], _mm_mul_ps(Splat(p0), w));
      if (P > 1) acc[1] = _mm_add_ps(acc[1], _mm_mul_ps(Splat(p0 + cp), w));
      if (P > 2) acc[2] = _mm_add_ps(acc[2], _mm_mul_ps(Splat(p0 + 2 * cp), w));
      if (P > 3) acc[3] = _mm_add_ps(acc[3], _mm_mul_ps(Splat(p3), w));
      if (P > 4) acc[4] = _mm_add_ps(acc[4], _mm_mul_ps(Splat(p3 + cp), w));
      if (P > 5) acc[5] = _mm_add_ps(acc[5], _mm_mul_ps(Splat(p3 + 2 * cp), w));
    }
  }
  for (int j = 0; j < P; ++j) _mm_storeu_ps(out + j * step, Activate(acc[j], a->activation));
}

}  // namespace

void NnConvRow_SSE2(const NnConvRowArgs* a) {
  const int32_t cp = a->cp, span = a->k * cp;
  for (int32_t h = 0; h < 2 * a->blocks; ++h) {
    // Half h of block h / 2: its weights are every eight floats from offset 4 (h & 1).
    const float* wb = a->weights + size_t(h / 2) * a->k * span * 8 + 4 * (h & 1);
    const float* bias = a->bias + h * 4;
    int32_t x = 0;
    for (; x + 6 <= a->n; x += 6)
      Pixels<6>(a, a->in + x * cp, wb, bias, a->out + size_t(x) * a->blocks * 8 + h * 4);
    const float* in = a->in + x * cp;
    float* out = a->out + size_t(x) * a->blocks * 8 + h * 4;
    switch (a->n - x) {
      case 5: Pixels<5>(a, in, wb, bias, out); break;
      case 4: Pixels<4>(a, in, wb, bias, out); break;
      case 3: Pixels<3>(a, in, wb, bias, out); break;
      case 2: Pixels<2>(a, in, wb, bias, out); break;
      case 1: Pixels<1>(a, in, wb, bias, out); break;
      default: break;
    }
  }
}
