// The one-output-per-window 8-bit horizontal kernels, shared by the SSE2 and
// the SSSE3 file; each file supplies how four outputs' lanes are joined.
//
// Everything here sits in an unnamed namespace on purpose: each including
// file is compiled for its own instruction set, and internal linkage keeps the
// linker from merging, say, an SSSE3 build of a helper into the SSE2 path.
#include <emmintrin.h>

#include "resample/row_kernel_util.h"
#include "resample/row_kernels.h"

namespace {

// One output's taps: groups of 8 (a fixed count, or as many as the taps hold
// when kFixed8 < 0), then a group of 4 and a group of 2 as kRest says. Reads
// exactly the window's samples and the row's coefficients.
template <int kFixed8, int kRest, bool kAligned>
inline __m128i WindowDot(const uint8_t* p, const int16_t* c, int32_t taps) {
  const __m128i zero = _mm_setzero_si128();
  const int32_t groups = kFixed8 >= 0 ? kFixed8 : (taps - kRest) >> 3;
  __m128i acc = zero;
  for (int32_t g = 0; g < groups; ++g, p += 8, c += 8) {
    const __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    const __m128i k = kAligned ? _mm_load_si128(reinterpret_cast<const __m128i*>(c))
                               : _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(x, k));
  }
  if (kRest & 4) {
    const __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(KaLoad32(p))), zero);
    const __m128i k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(x, k));
    p += 4;
    c += 4;
  }
  if (kRest & 2) {
    const __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(KaLoad16(p))), zero);
    const __m128i k = _mm_cvtsi32_si128(int(KaLoad32(reinterpret_cast<const uint8_t*>(c))));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(x, k));
  }
  return acc;
}

// Four 32-bit sums to four bytes, as every 8-bit kernel rounds.
inline uint32_t FinishFour(__m128i sums) {
  __m128i s = _mm_packs_epi32(sums, sums);
  s = _mm_srai_epi16(_mm_adds_epi16(s, _mm_set1_epi16(64)), 7);
  return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(s, s)));
}

// Outputs go four at a time so that one join and one rounding serve four
// windows; the sums are those of one output at a time.
template <class Join, int kFixed8, int kRest, bool kAligned>
void HFilter8(int32_t dst_width, int32_t taps, const int16_t* coefs, const int16_t* window_steps,
              const uint8_t* row, uint8_t* dst) {
  const __m128i zero = _mm_setzero_si128();
  const uint8_t* p = row;
  int32_t x = 0;
  for (; x + 4 <= dst_width; x += 4) {
    // Written out so the four sums stay in registers.
    const int16_t* c = coefs + x * taps;
    const uint8_t* p0 = p + window_steps[x];
    const uint8_t* p1 = p0 + window_steps[x + 1];
    const uint8_t* p2 = p1 + window_steps[x + 2];
    const uint8_t* p3 = p2 + window_steps[x + 3];
    p = p3;
    const __m128i a0 = WindowDot<kFixed8, kRest, kAligned>(p0, c, taps);
    const __m128i a1 = WindowDot<kFixed8, kRest, kAligned>(p1, c + taps, taps);
    const __m128i a2 = WindowDot<kFixed8, kRest, kAligned>(p2, c + 2 * taps, taps);
    const __m128i a3 = WindowDot<kFixed8, kRest, kAligned>(p3, c + 3 * taps, taps);
    KaStore32(dst + x, FinishFour(Join::Four(a0, a1, a2, a3)));
  }
  for (; x < dst_width; ++x) {
    p += window_steps[x];
    const __m128i a = WindowDot<kFixed8, kRest, kAligned>(p, coefs + x * taps, taps);
    dst[x] = uint8_t(FinishFour(Join::Four(a, zero, zero, zero)));
  }
}

}  // namespace

// Defines the eleven one-output members of a family.
#define KA_RESAMPLER_HFILTER8_FAMILY(ISA, JOIN, ALIGNED_T8)                                                    \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_T2) { HFilter8<JOIN, 0, 2, false>(dst_width, taps, coefs, window_steps, row, dst); } \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_T4) { HFilter8<JOIN, 0, 4, false>(dst_width, taps, coefs, window_steps, row, dst); } \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_T6) { HFilter8<JOIN, 0, 6, false>(dst_width, taps, coefs, window_steps, row, dst); } \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_T8) { HFilter8<JOIN, 1, 0, ALIGNED_T8>(dst_width, taps, coefs, window_steps, row, dst); } \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_T10) { HFilter8<JOIN, 1, 2, false>(dst_width, taps, coefs, window_steps, row, dst); } \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_T12) { HFilter8<JOIN, 1, 4, false>(dst_width, taps, coefs, window_steps, row, dst); } \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_T14) { HFilter8<JOIN, 1, 6, false>(dst_width, taps, coefs, window_steps, row, dst); } \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_N8) { HFilter8<JOIN, -1, 0, true>(dst_width, taps, coefs, window_steps, row, dst); } \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_N8r2) { HFilter8<JOIN, -1, 2, false>(dst_width, taps, coefs, window_steps, row, dst); } \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_N8r4) { HFilter8<JOIN, -1, 4, false>(dst_width, taps, coefs, window_steps, row, dst); } \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_N8r6) { HFilter8<JOIN, -1, 6, false>(dst_width, taps, coefs, window_steps, row, dst); }
