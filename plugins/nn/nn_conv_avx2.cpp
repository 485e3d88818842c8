// AVX2 with FMA: eight output channels a register, one multiply-add per step.
#include <immintrin.h>

#include "nn/nn_conv_x86.inl"

namespace {

struct Avx2 {
  typedef __m256 T;
  typedef __m256i I;
  static constexpr int kLanes = 8;
  static T Load(const float* p) { return _mm256_loadu_ps(p); }
  static void Store(float* p, T v) { _mm256_storeu_ps(p, v); }
  static T Splat(const float* p) { return _mm256_broadcast_ss(p); }
  static T Set(float v) { return _mm256_set1_ps(v); }
  static T MulAdd(T a, T b, T c) { return _mm256_fmadd_ps(a, b, c); }
  static T Mul(T a, T b) { return _mm256_mul_ps(a, b); }
  static T Add(T a, T b) { return _mm256_add_ps(a, b); }
  static T Sub(T a, T b) { return _mm256_sub_ps(a, b); }
  static T Div(T a, T b) { return _mm256_div_ps(a, b); }
  static T Max(T a, T b) { return _mm256_max_ps(a, b); }
  static T Min(T a, T b) { return _mm256_min_ps(a, b); }
  static T And(T a, T b) { return _mm256_and_ps(a, b); }
  static T AndNot(T a, T b) { return _mm256_andnot_ps(a, b); }
  static T Or(T a, T b) { return _mm256_or_ps(a, b); }
  // t minus its nearest integer, which goes to n.
  static T SplitNearest(T t, I* n) {
    const T r = _mm256_round_ps(t, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    *n = _mm256_cvtps_epi32(r);
    return _mm256_sub_ps(t, r);
  }
  // p times 2^n, by adding n to the exponent.
  static T ScaleByPow2(T p, I n) {
    return _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(p), _mm256_slli_epi32(n, 23)));
  }
};

}  // namespace

void NnConvRow_AVX2(const NnConvRowArgs* a) {
  ConvRow<Avx2>(a);
  _mm256_zeroupper();
}
