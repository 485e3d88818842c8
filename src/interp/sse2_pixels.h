// SSE2 building blocks of the interpolator's kernels: the seven sampling
// routes of the sub-pel rule and the time blend. Only for files built with
// SSE2 flags.
//
// Rows are fetched with loads no wider than the window: 8-byte loads for
// every 8-sample half, 16-byte loads only where all 16 (or 17) columns
// belong to the window. So a member never reads past column B - 1, or past
// column B when its horizontal fraction is not 0, and never below row B - 1,
// or row B when its vertical fraction is not 0.
#pragma once
#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "interp/common/kernel_records.h"
#include "interp/qpel_coefs.h"

namespace tweener {
namespace sse2 {

inline __m128i Load8(const uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline __m128i Load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Widen(__m128i bytes) { return _mm_unpacklo_epi8(bytes, _mm_setzero_si128()); }
inline __m128i Coef(int p, int tap) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(BilinearQpelCoefs[p][tap]));
}

// 8 samples of a weighted position or of the centre (2, 2), in 16-bit lanes.
template <int fx, int fy>
inline __m128i SampleWide8(const uint8_t* row, ptrdiff_t stride) {
  constexpr int p = 4 * fx + fy;
  const __m128i s00 = Widen(Load8(row));
  if constexpr (p == 10) {
    const __m128i sum =
        _mm_add_epi16(_mm_add_epi16(s00, Widen(Load8(row + 1))),
                      _mm_add_epi16(Widen(Load8(row + stride)), Widen(Load8(row + stride + 1))));
    return _mm_srli_epi16(
        _mm_add_epi16(sum, _mm_load_si128(reinterpret_cast<const __m128i*>(QpelRound2))), 2);
  } else {
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(s00, Coef(p, 0)),
                                _mm_load_si128(reinterpret_cast<const __m128i*>(QpelRound32)));
    if constexpr (fx != 0)
      sum = _mm_add_epi16(sum, _mm_mullo_epi16(Widen(Load8(row + 1)), Coef(p, 1)));
    if constexpr (fy != 0)
      sum = _mm_add_epi16(sum, _mm_mullo_epi16(Widen(Load8(row + stride)), Coef(p, 2)));
    if constexpr (fx != 0 && fy != 0)
      sum = _mm_add_epi16(sum, _mm_mullo_epi16(Widen(Load8(row + stride + 1)), Coef(p, 3)));
    return _mm_srli_epi16(sum, 6);
  }
}

// One row of B predicted samples as bytes (B = 8: the low 8 bytes).
template <int B, int fx, int fy>
inline __m128i SampleRow(const uint8_t* row, ptrdiff_t stride) {
  static_assert(B == 8 || B == 16, "8x8 and 16x16 blocks");
  constexpr int p = 4 * fx + fy;
  if constexpr (p == 0) {
    return B == 8 ? Load8(row) : Load16(row);
  } else if constexpr (p == 2) {
    return B == 8 ? _mm_avg_epu8(Load8(row), Load8(row + stride))
                  : _mm_avg_epu8(Load16(row), Load16(row + stride));
  } else if constexpr (p == 8) {
    return B == 8 ? _mm_avg_epu8(Load8(row), Load8(row + 1))
                  : _mm_avg_epu8(Load16(row), Load16(row + 1));
  } else if constexpr (B == 8) {
    const __m128i s = SampleWide8<fx, fy>(row, stride);
    return _mm_packus_epi16(s, s);
  } else {
    return _mm_packus_epi16(SampleWide8<fx, fy>(row, stride), SampleWide8<fx, fy>(row + 8, stride));
  }
}

// The eight weight lanes times 64, ready for the high-half multiply.
inline __m128i WeightLanes(const BlockJob* job) {
  return _mm_slli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(job->weight)), 6);
}
inline __m128i WeightLanes(int32_t w) {
  return _mm_slli_epi16(_mm_set1_epi16(static_cast<short>(w)), 6);
}

// b + floor((a - b) w / 256) per lane of 16-bit samples: the high 16 bits of
// ((a - b) * 4) * (w * 64). Exact for 0 <= w <= 511.
inline __m128i BlendWide(__m128i a, __m128i b, __m128i w64) {
  return _mm_add_epi16(b, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(a, b), 2), w64));
}
// The blend of 8 bytes (low half) or 16 bytes, packed with unsigned saturation.
inline __m128i Blend8(__m128i a, __m128i b, __m128i w64) {
  const __m128i r = BlendWide(Widen(a), Widen(b), w64);
  return _mm_packus_epi16(r, r);
}
inline __m128i Blend16(__m128i a, __m128i b, __m128i w64) {
  const __m128i z = _mm_setzero_si128();
  return _mm_packus_epi16(BlendWide(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z), w64),
                          BlendWide(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z), w64));
}

inline __m128i Median(__m128i a, __m128i b, __m128i l) {
  return _mm_min_epu8(_mm_max_epu8(_mm_min_epu8(a, b), l), _mm_max_epu8(a, b));
}

}  // namespace sse2
}  // namespace tweener
