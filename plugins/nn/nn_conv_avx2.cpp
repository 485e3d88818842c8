// AVX2 with FMA: eight output channels a register, six output pixels at a
// time. 32-bit code has eight ymm registers: six sums, the weights of one
// input value and its broadcast. Every weight load then serves six
// multiply-adds and every input value is read once per block.
#include <immintrin.h>

#include "nn/nn_kernels.h"

namespace {

// tanh(x) = sign(x) (1 - e) / (1 + e) with e = exp(-2|x|), e from 2^f on
// [-1/2, 1/2] by its Taylor polynomial: within 2e-7 of the exact value.
inline __m256 Tanh(__m256 x) {
  const __m256 sign = _mm256_and_ps(x, _mm256_set1_ps(-0.0f));
  const __m256 z = _mm256_min_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), x), _mm256_set1_ps(9.0f));
  const __m256 t = _mm256_mul_ps(z, _mm256_set1_ps(-2.8853900817779268f));  // -2 log2(e)
  const __m256 n = _mm256_round_ps(t, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m256 f = _mm256_sub_ps(t, n);
  __m256 p = _mm256_set1_ps(1.5403530393381606e-4f);
  p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(1.3333558146428443e-3f));
  p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(9.6181291076284772e-3f));
  p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(5.5504108664821580e-2f));
  p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(2.4022650695910071e-1f));
  p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(6.9314718055994531e-1f));
  p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(1.0f));
  const __m256i bits = _mm256_slli_epi32(_mm256_cvtps_epi32(n), 23);
  const __m256 e = _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(p), bits));
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 r = _mm256_div_ps(_mm256_sub_ps(one, e), _mm256_add_ps(one, e));
  return _mm256_or_ps(r, sign);
}

inline __m256 Activate(__m256 v, NnActivation a) {
  if (a == NnActivation::kLeakyRelu) return _mm256_max_ps(v, _mm256_mul_ps(v, _mm256_set1_ps(kNnLeakySlope)));
  if (a == NnActivation::kTanh) return Tanh(v);
  return v;
}

// P output pixels of one block of eight channels.
template <int P>
inline void Pixels(const NnConvRowArgs* a, const float* in, const float* wb, const float* bias,
                   float* out) {
  const int32_t cp = a->cp, span = a->k * cp, step = a->blocks * 8;
  __m256 acc[P];
  for (int j = 0; j < P; ++j) acc[j] = _mm256_loadu_ps(bias);
  for (int32_t ky = 0; ky < a->k; ++ky) {
    const float* p0 = in + ky * a->in_stride;
    const float* p3 = p0 + 3 * cp;
    const float* wp = wb + size_t(ky) * span * 8;
    for (int32_t t = 0; t < span; ++t, wp += 8, ++p0, ++p3) {
      const __m256 w = _mm256_loadu_ps(wp);
      acc[0] = _mm256_fmadd_ps(_mm256_broadcast_ss(p0), w, acc[0]);
      if (P > 1) acc[1] = _mm256_fmadd_ps(_mm256_broadcast_ss(p0 + cp), w, acc[1]);
      if (P > 2) acc[2] = _mm256_fmadd_ps(_mm256_broadcast_ss(p0 + 2 * cp), w, acc[2]);
      if (P > 3) acc[3] = _mm256_fmadd_ps(_mm256_broadcast_ss(p3), w, acc[3]);
      if (P > 4) acc[4] = _mm256_fmadd_ps(_mm256_broadcast_ss(p3 + cp), w, acc[4]);
      if (P > 5) acc[5] = _mm256_fmadd_ps(_mm256_broadcast_ss(p3 + 2 * cp), w, acc[5]);
    }
  }
  for (int j = 0; j < P; ++j) _mm256_storeu_ps(out + j * step, Activate(acc[j], a->activation));
}

}  // namespace

void NnConvRow_AVX2(const NnConvRowArgs* a) {
  const int32_t cp = a->cp, span = a->k * cp;
  for (int32_t b = 0; b < a->blocks; ++b) {
    const float* wb = a->weights + size_t(b) * a->k * span * 8;
    const float* bias = a->bias + b * 8;
    int32_t x = 0;
    for (; x + 6 <= a->n; x += 6) Pixels<6>(a, a->in + x * cp, wb, bias, a->out + (size_t(x) * a->blocks + b) * 8);
    const float* in = a->in + x * cp;
    float* out = a->out + (size_t(x) * a->blocks + b) * 8;
    switch (a->n - x) {
      case 5: Pixels<5>(a, in, wb, bias, out); break;
      case 4: Pixels<4>(a, in, wb, bias, out); break;
      case 3: Pixels<3>(a, in, wb, bias, out); break;
      case 2: Pixels<2>(a, in, wb, bias, out); break;
      case 1: Pixels<1>(a, in, wb, bias, out); break;
      default: break;
    }
  }
  _mm256_zeroupper();
}
