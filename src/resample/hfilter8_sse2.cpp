// SSE2 8-bit horizontal kernels: the one-output family (lanes joined with
// shuffles and adds) and the members that filter two or four outputs per step.
#include "resample/hfilter8_x86.inl"

namespace {

struct JoinShuffle {
  static constexpr bool kEight = false;  // see HFilter8Span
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

// Two outputs per step, of 2 or 4 taps. Two taps' 4 coefficients take one
// 8-byte load, so the last step reads nothing past the table; four taps' 8
// coefficients take one aligned 16-byte load.
template <int kTaps>
void TwoOutputs(int32_t dst_width, const int16_t* coefs, const int16_t* window_steps, const uint8_t* row,
                uint8_t* dst) {
  const uint8_t* p = row;
  for (int32_t x = 0; x < dst_width; x += 2) {
    const uint8_t* p0 = p + window_steps[x];
    const uint8_t* p1 = p0 + window_steps[x + 1];
    p = p1;
    const int16_t* c = coefs + x * kTaps;
    __m128i sums;
    if (kTaps == 2) {
      const __m128i v = _mm_cvtsi32_si128(int(KaLoad16(p0) | KaLoad16(p1) << 16));
      sums = _mm_madd_epi16(Widen(v), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c)));
    } else {
      const __m128i v = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(KaLoad32(p0))), _mm_cvtsi32_si128(int(KaLoad32(p1))));
      const __m128i pairs = _mm_madd_epi16(Widen(v), _mm_load_si128(reinterpret_cast<const __m128i*>(c)));
      const __m128i joined = _mm_add_epi32(pairs, _mm_srli_si128(pairs, 4));  // a, ., b, .
      sums = _mm_shuffle_epi32(joined, _MM_SHUFFLE(3, 3, 2, 0));
    }
    KaStore16(dst + x, FinishFour(sums));
  }
}

KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_T2Even) {
  (void)taps;
  TwoOutputs<2>(dst_width, coefs, window_steps, row, dst);
}

KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_T4Even) {
  (void)taps;
  TwoOutputs<4>(dst_width, coefs, window_steps, row, dst);
}
