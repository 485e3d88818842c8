// SSE2: four output channels a register, so each block of eight runs as two
// halves; a multiply and an add per step.
#include <emmintrin.h>

#include "nn/nn_conv_x86.inl"

namespace {

struct Sse2 {
  typedef __m128 T;
  typedef __m128i I;
  static constexpr int kLanes = 4;
  static T Load(const float* p) { return _mm_loadu_ps(p); }
  static void Store(float* p, T v) { _mm_storeu_ps(p, v); }
  static T Splat(const float* p) { return _mm_set1_ps(*p); }
  static T Set(float v) { return _mm_set1_ps(v); }
  static T MulAdd(T a, T b, T c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
  static T Mul(T a, T b) { return _mm_mul_ps(a, b); }
  static T Add(T a, T b) { return _mm_add_ps(a, b); }
  static T Sub(T a, T b) { return _mm_sub_ps(a, b); }
  static T Div(T a, T b) { return _mm_div_ps(a, b); }
  static T Max(T a, T b) { return _mm_max_ps(a, b); }
  static T Min(T a, T b) { return _mm_min_ps(a, b); }
  static T And(T a, T b) { return _mm_and_ps(a, b); }
  static T AndNot(T a, T b) { return _mm_andnot_ps(a, b); }
  static T Or(T a, T b) { return _mm_or_ps(a, b); }
  // SSE2 has no rounding instruction; the conversion rounds to nearest.
  static T SplitNearest(T t, I* n) {
    *n = _mm_cvtps_epi32(t);
    return _mm_sub_ps(t, _mm_cvtepi32_ps(*n));
  }
  static T ScaleByPow2(T p, I n) {
    return _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(p), _mm_slli_epi32(n, 23)));
  }
};

}  // namespace

void NnConvRow_SSE2(const NnConvRowArgs* a) { ConvRow<Sse2>(a); }
