// SSE2 8-bit horizontal kernels: the one-output family (lanes joined with
// shuffles and adds) and the members that filter two or four outputs per step.
#include "resample/hfilter8_x86.inl"

namespace {

struct JoinShuffle : EightInFours<JoinShuffle> {
  static constexpr bool kEight = false;  // see HFilter8Span
  static __m128i Four(__m128i a0, __m128i a1, __m128i a2, __m128i a3) {
    const __m128i t0 = _mm_add_epi32(_mm_unpacklo_epi32(a0, a1), _mm_unpackhi_epi32(a0, a1));
    const __m128i t1 = _mm_add_epi32(_mm_unpacklo_epi32(a2, a3), _mm_unpackhi_epi32(a2, a3));
    return _mm_add_epi32(_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1));
  }
  // Lanes a0 b0 a1 b1 and a2 b2 a3 b3 to a0+b0 .. a3+b3.
  static __m128i Pairs(__m128i m01, __m128i m23) {
    const __m128 x = _mm_castsi128_ps(m01), y = _mm_castsi128_ps(m23);
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1))));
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

// Two outputs of two taps per step: their 4 coefficients take one 8-byte
// load, so the last step reads nothing past the table.
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_T2Even) {
  (void)taps;
  const uint8_t* p = row;
  for (int32_t x = 0; x < dst_width; x += 2) {
    const uint8_t* p0 = p + window_steps[x];
    const uint8_t* p1 = p0 + window_steps[x + 1];
    p = p1;
    const __m128i v = _mm_cvtsi32_si128(int(KaLoad16(p0) | KaLoad16(p1) << 16));
    const __m128i sums =
        _mm_madd_epi16(Widen(v), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(coefs + x * 2)));
    KaStore16(dst + x, FinishFour(sums));
  }
}
