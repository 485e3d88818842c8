// AVX2 8-bit horizontal kernels for four and six taps, the windows of
// enlarging with Mitchell and Lanczos-3: the SSSE3 walks, whose steps of
// eight outputs hold two outputs' windows in one 256-bit register. The sums
// are the same 32-bit multiply-add sums, rounded the same way, so every byte
// equals the SSSE3 member's.
//
// The lanes are joined with in-lane unpacks and shuffles: horizontal adds
// measured slower (they do for the SSSE3 four-tap member against the SSE2
// one too). The steps of four outputs and the last outputs keep the SSSE3
// walk's 128-bit code.
#include <immintrin.h>

#include "resample/hfilter8_x86.inl"

namespace {

// Two 128-bit halves: a in the low lane, b in the high one.
inline __m256i Coefs2(const int16_t* a, const int16_t* b) {
  return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(b),
                             reinterpret_cast<const __m128i*>(a));
}

// Eight sums, outputs 0-3 in the low lane and 4-7 in the high one, to bytes.
inline __m128i FinishLanes(__m256i sums) {
  return FinishEight(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
}

inline __m128i LoadWindows4x4(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                              const uint8_t* d) {
  return _mm_unpacklo_epi64(LoadWindows4x2(a, b), LoadWindows4x2(c, d));
}

struct JoinAvx2 : JoinHadd {
  // Outputs x and x + 4 share a register: their windows, 8 bytes each and
  // masked to their own samples, widen to the two lanes, and the join leaves
  // outputs 0-3 and 4-7 in the two halves.
  template <int kTaps>
  static __m128i SpanEight(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                           const uint8_t* p3, const uint8_t* p4, const uint8_t* p5,
                           const uint8_t* p6, const uint8_t* p7, const int16_t* c, __m128i mask) {
    const auto window2 = [mask](const uint8_t* a, const uint8_t* b) {
      return _mm256_cvtepu8_epi16(_mm_and_si128(
          _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b))),
          mask));
    };
    const __m256i m04 = _mm256_madd_epi16(window2(p0, p4), Coefs2(c, c + 4 * kTaps));
    const __m256i m15 = _mm256_madd_epi16(window2(p1, p5), Coefs2(c + kTaps, c + 5 * kTaps));
    const __m256i m26 = _mm256_madd_epi16(window2(p2, p6), Coefs2(c + 2 * kTaps, c + 6 * kTaps));
    const __m256i m37 = _mm256_madd_epi16(window2(p3, p7), Coefs2(c + 3 * kTaps, c + 7 * kTaps));
    const __m256i t01 =
        _mm256_add_epi32(_mm256_unpacklo_epi32(m04, m15), _mm256_unpackhi_epi32(m04, m15));
    const __m256i t23 =
        _mm256_add_epi32(_mm256_unpacklo_epi32(m26, m37), _mm256_unpackhi_epi32(m26, m37));
    return FinishLanes(
        _mm256_add_epi32(_mm256_unpacklo_epi64(t01, t23), _mm256_unpackhi_epi64(t01, t23)));
  }
  // Four windows of four samples a register, outputs 0-3 and 4-7, against
  // their 16 coefficients as the table holds them. The in-lane join leaves
  // outputs 0, 1, 4, 5 | 2, 3, 6, 7; one 64-bit permute puts them in order.
  static __m128i FourTapsEight(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                               const uint8_t* p3, const uint8_t* p4, const uint8_t* p5,
                               const uint8_t* p6, const uint8_t* p7, const int16_t* c) {
    const __m256i m0123 =
        _mm256_madd_epi16(_mm256_cvtepu8_epi16(LoadWindows4x4(p0, p1, p2, p3)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c)));
    const __m256i m4567 =
        _mm256_madd_epi16(_mm256_cvtepu8_epi16(LoadWindows4x4(p4, p5, p6, p7)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 16)));
    const __m256 x = _mm256_castsi256_ps(m0123), y = _mm256_castsi256_ps(m4567);
    const __m256i sums =
        _mm256_add_epi32(_mm256_castps_si256(_mm256_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm256_castps_si256(_mm256_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1))));
    return FinishLanes(_mm256_permute4x64_epi64(sums, _MM_SHUFFLE(3, 1, 2, 0)));
  }
};

}  // namespace

KA_RESAMPLER_HFILTER(Resampler_HFilter8_AVX2_T4) {
  (void)taps;
  HFilter8FourTaps<JoinAvx2>(dst_width, coefs, window_steps, row, dst);
}
KA_RESAMPLER_HFILTER(Resampler_HFilter8_AVX2_T6) {
  HFilter8<JoinAvx2, 0, 6, false>(dst_width, taps, coefs, window_steps, row, dst);
}
