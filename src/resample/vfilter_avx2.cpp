// AVX2 vertical row kernels: 32 bytes a step in 16-bit lanes, the SSE2
// members' arithmetic on 256-bit registers, so one walk serves 8-, 24- and
// 32-bit planes. The last bytes mod 32 go through the SSE2 member of the
// same width class, called with the remaining byte count as an 8-bit width
// (a vertical pass filters every byte on its own), which writes the same
// bytes and never touches a byte past the row.
//
// The in-lane unpacks against zero give bytes 0-7 | 16-23 and 8-15 | 24-31;
// the in-lane saturating pack puts them back in order, so no cross-lane
// shuffle is needed.
#include <immintrin.h>

#include "resample/row_kernel_util.h"
#include "resample/row_kernels.h"

namespace {

inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store32(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Longer windows (a shrink by more than 40 with Lanczos-3) are left to the
// SSE2 members, which take them tap by tap.
constexpr int kPlannedTaps = 256;

// Each tap's row pointer and broadcast coefficient, worked out once a call.
struct Plan {
  const uint8_t* rows[kPlannedTaps];
  __m256i coefs[kPlannedTaps];
};

void MakePlan(Plan& plan, int32_t taps, const int16_t* coefs, const int32_t* row_steps,
              const uint8_t* src) {
  for (int32_t j = 0; j < taps; ++j) {
    plan.rows[j] = src;
    plan.coefs[j] = _mm256_set1_epi16(coefs[j]);
    if (j + 1 < taps) src += row_steps[j];
  }
}

// The wrapping 16-bit sums of 32 bytes, each lane started at `start`.
struct Sums {
  __m256i lo, hi;
};

inline Sums Sum32(const Plan& plan, int32_t at, int32_t taps, __m256i start) {
  const __m256i zero = _mm256_setzero_si256();
  Sums s = {start, start};
  for (int32_t j = 0; j < taps; ++j) {
    const __m256i v = Load32(plan.rows[j] + at);
    s.lo = _mm256_add_epi16(s.lo, _mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), plan.coefs[j]));
    s.hi = _mm256_add_epi16(s.hi, _mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), plan.coefs[j]));
  }
  return s;
}

// Narrow rows: add 64 with saturation, shift keeping the sign.
int32_t NarrowSteps(int32_t bytes, int32_t taps, const Plan& plan, uint8_t* dst) {
  const __m256i round = _mm256_set1_epi16(64);
  int32_t at = 0;
  for (; at + 32 <= bytes; at += 32) {
    const Sums s = Sum32(plan, at, taps, _mm256_setzero_si256());
    Store32(dst + at, _mm256_packus_epi16(_mm256_srai_epi16(_mm256_adds_epi16(s.lo, round), 7),
                                          _mm256_srai_epi16(_mm256_adds_epi16(s.hi, round), 7)));
  }
  return at;
}

// Wide rows whose sums fit 16 bits from the biased start (KaWideBias).
int32_t WideSteps(int32_t bytes, int32_t taps, const Plan& plan, int32_t bias_value, uint8_t* dst) {
  const __m256i start = _mm256_set1_epi16(int16_t(uint16_t(64 + 128 * bias_value)));
  const __m256i bias = _mm256_set1_epi16(int16_t(bias_value));
  int32_t at = 0;
  for (; at + 32 <= bytes; at += 32) {
    const Sums s = Sum32(plan, at, taps, start);
    Store32(dst + at, _mm256_packus_epi16(_mm256_sub_epi16(_mm256_srli_epi16(s.lo, 7), bias),
                                          _mm256_sub_epi16(_mm256_srli_epi16(s.hi, 7), bias)));
  }
  return at;
}

template <bool kWide>
void VFilterBytes(int32_t bytes, int32_t taps, const int16_t* coefs, const int32_t* row_steps,
                  const uint8_t* src, uint8_t* dst) {
  int32_t done = 0;
  int32_t bias = 0;
  // Wide rows past the 16-bit form need 32-bit lanes; the SSE2 member has them.
  if (bytes >= 32 && taps <= kPlannedTaps && (!kWide || KaWideBias(taps, coefs, &bias))) {
    Plan plan;
    MakePlan(plan, taps, coefs, row_steps, src);
    done = kWide ? WideSteps(bytes, taps, plan, bias, dst) : NarrowSteps(bytes, taps, plan, dst);
  }
  if (done < bytes) {
    // The compiler clears the upper register halves before this call.
    (kWide ? Resampler_VFilter8_SSE2_Wide : Resampler_VFilter8_SSE2)(
        bytes - done, taps, coefs, row_steps, src + done, dst + done);
  }
}
}  // namespace

KA_RESAMPLER_VFILTER(Resampler_VFilter8_AVX2) {
  VFilterBytes<false>(width, taps, coefs, row_steps, src, dst);
}
KA_RESAMPLER_VFILTER(Resampler_VFilter8_AVX2_Wide) {
  VFilterBytes<true>(width, taps, coefs, row_steps, src, dst);
}
KA_RESAMPLER_VFILTER(Resampler_VFilter24_AVX2) {
  VFilterBytes<false>(width * 3, taps, coefs, row_steps, src, dst);
}
KA_RESAMPLER_VFILTER(Resampler_VFilter24_AVX2_Wide) {
  VFilterBytes<true>(width * 3, taps, coefs, row_steps, src, dst);
}
KA_RESAMPLER_VFILTER(Resampler_VFilter32_AVX2) {
  VFilterBytes<false>(width * 4, taps, coefs, row_steps, src, dst);
}
KA_RESAMPLER_VFILTER(Resampler_VFilter32_AVX2_Wide) {
  VFilterBytes<true>(width * 4, taps, coefs, row_steps, src, dst);
}
