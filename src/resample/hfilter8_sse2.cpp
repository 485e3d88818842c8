// SSE2 8-bit horizontal kernels: the one-output family (lanes joined with
// shuffles and adds) and the members that filter two or four outputs per step.
#include "resample/hfilter8_x86.inl"

namespace {

struct JoinShuffle {
  static __m128i Four(__m128i a0, __m128i a1, __m128i a2, __m128i a3) {
    const __m128i t0 = _mm_add_epi32(_mm_unpacklo_epi32(a0, a1), _mm_unpackhi_epi32(a0, a1));
    const __m128i t1 = _mm_add_epi32(_mm_unpacklo_epi32(a2, a3), _mm_unpackhi_epi32(a2, a3));
    return _mm_add_epi32(_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1));
  }
};

inline __m128i Widen(__m128i bytes) { return _mm_unpacklo_epi8(bytes, _mm_setzero_si128()); }

}  // namespace

KA_RESAMPLER_HFILTER8_FAMILY(SSE2, JoinShuffle, false)

// Four outputs of two taps per step: 8 coefficients, one aligned 16-byte load
// (a step is 16 bytes into a 64-byte aligned table).
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_T2Mod4) {
  (void)taps;
  const uint8_t* p = row;
  for (int32_t x = 0; x < dst_width; x += 4) {
    const uint8_t* p0 = p + window_steps[x];
    const uint8_t* p1 = p0 + window_steps[x + 1];
    const uint8_t* p2 = p1 + window_steps[x + 2];
    const uint8_t* p3 = p2 + window_steps[x + 3];
    p = p3;
    const __m128i lo = _mm_cvtsi32_si128(int(KaLoad16(p0) | KaLoad16(p1) << 16));
    const __m128i hi = _mm_cvtsi32_si128(int(KaLoad16(p2) | KaLoad16(p3) << 16));
    const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(coefs + x * 2));
    KaStore32(dst + x, FinishFour(_mm_madd_epi16(Widen(_mm_unpacklo_epi32(lo, hi)), k)));
  }
}

// Two outputs of two taps per step. Their 4 coefficients take one 8-byte load,
// so the last step reads nothing past the table.
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_T2Even) {
  (void)taps;
  const uint8_t* p = row;
  for (int32_t x = 0; x < dst_width; x += 2) {
    const uint8_t* p0 = p + window_steps[x];
    const uint8_t* p1 = p0 + window_steps[x + 1];
    p = p1;
    const __m128i v = _mm_cvtsi32_si128(int(KaLoad16(p0) | KaLoad16(p1) << 16));
    const __m128i k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(coefs + x * 2));
    KaStore16(dst + x, FinishFour(_mm_madd_epi16(Widen(v), k)));
  }
}

// Two outputs of four taps per step: 8 coefficients, one aligned 16-byte load.
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_T4Even) {
  (void)taps;
  const uint8_t* p = row;
  for (int32_t x = 0; x < dst_width; x += 2) {
    const uint8_t* p0 = p + window_steps[x];
    const uint8_t* p1 = p0 + window_steps[x + 1];
    p = p1;
    const __m128i v = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(KaLoad32(p0))), _mm_cvtsi32_si128(int(KaLoad32(p1))));
    const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(coefs + x * 4));
    const __m128i pairs = _mm_madd_epi16(Widen(v), k);                 // a01 a23 b01 b23
    const __m128i sums = _mm_add_epi32(pairs, _mm_srli_si128(pairs, 4));  // a, ., b, .
    KaStore16(dst + x, FinishFour(_mm_shuffle_epi32(sums, _MM_SHUFFLE(3, 3, 2, 0))));
  }
}
