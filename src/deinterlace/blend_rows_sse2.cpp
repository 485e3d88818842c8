/*
 * Blends a row 16 bytes at a time and leaves the remainder to BlendRow_C, so rows shorter than 16
 * are done entirely there.
 */
#include <emmintrin.h>

#include "deinterlace/blend_rows.h"

namespace kdeint {

void BlendRow_SSE2(uint8_t* out, const uint8_t* above, const uint8_t* mid, const uint8_t* below,
                   int width) {
  const int vec = width & ~15;
  for (int x = 0; x < vec; x += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x));
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x));
    // Each average rounds up: above 0, mid 0, below 1 gives avg(0, 1) = 1, while the exact formula
    // gives 3 >> 2 = 0.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_avg_epu8(_mm_avg_epu8(a, m), _mm_avg_epu8(m, b)));
  }
  BlendRow_C(out + vec, above + vec, mid + vec, below + vec, width - vec);
}

}  // namespace kdeint
