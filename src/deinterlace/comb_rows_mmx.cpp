#include <string.h>
#include <xmmintrin.h>

#include "deinterlace/comb_rows.h"

namespace kdeint {

namespace {

inline __m64 Load(const uint8_t* p) {
  __m64 v;
  memcpy(&v, p, 8);
  return v;
}

}  // namespace

void CombRow_MMXSSE(uint8_t* out, const uint8_t* above, const uint8_t* mid, const uint8_t* below,
                    int width, int threshold, uint64_t view_mask) {
  __m64 view;
  memcpy(&view, &view_mask, 8);
  // Unsigned differences against the threshold through a signed compare:
  // flipping the top bit maps 0..255 onto -128..127 in order.
  const __m64 bias = _mm_set1_pi8(static_cast<char>(0x80));
  const __m64 limit = _mm_set1_pi8(static_cast<char>(threshold - 128));
  const __m64 zero = _mm_setzero_si64();
  const __m64 all = _mm_cmpeq_pi8(zero, zero);
  for (int g = 0; g < width; g += 8) {
    const __m64 a = Load(above + g), b = Load(mid + g), c = Load(below + g);
    __m64 comb = all;
    if (threshold != 0) {
      const __m64 ab = _mm_or_si64(_mm_subs_pu8(a, b), _mm_subs_pu8(b, a));
      const __m64 cb = _mm_or_si64(_mm_subs_pu8(c, b), _mm_subs_pu8(b, c));
      const __m64 far = _mm_and_si64(_mm_cmpgt_pi8(_mm_xor_si64(ab, bias), limit),
                                     _mm_cmpgt_pi8(_mm_xor_si64(cb, bias), limit));
      const __m64 inside = _mm_and_si64(_mm_cmpeq_pi8(_mm_subs_pu8(b, _mm_max_pu8(a, c)), zero),
                                        _mm_cmpeq_pi8(_mm_subs_pu8(_mm_min_pu8(a, c), b), zero));
      comb = _mm_andnot_si64(inside, far);
    }
    // The group of 8 is one 64-bit lane: shifting by a byte never crosses groups.
    const __m64 keep =
        _mm_and_si64(comb, _mm_or_si64(_mm_slli_si64(comb, 8), _mm_srli_si64(comb, 8)));
    const __m64 avg = _mm_and_si64(_mm_avg_pu8(a, c), view);
    const __m64 r = _mm_or_si64(_mm_and_si64(keep, avg), _mm_andnot_si64(keep, b));
    memcpy(out + g, &r, 8);
  }
}

}  // namespace kdeint
