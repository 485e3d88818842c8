// SSE luma predictors: the phases that are byte averages alone, eight bytes
// at a time with the byte-average instruction on the MMX registers.
// (3a + b + 3) >> 2 equals avg(a, avg(a, b)) for all bytes, and likewise for
// the other one-dimensional quarter phases.
#include <xmmintrin.h>

#include "mcihq/kernels/mcihq_kernels.h"
#include "platform/simd/mmx_memory.h"

namespace {

using kasimd::Load64;
using kasimd::Store64;

enum class Op { kQuarterLeft, kHalf, kQuarterRight, kCentre };

// kHorizontal: neighbours one column on; otherwise one row down.
template <Op kOp, bool kHorizontal>
void Averaged(uint8_t* dst, const uint8_t* src, int32_t pitch) {
  const int32_t next = kHorizontal ? 1 : pitch;
  for (int y = 0; y < 16; ++y, dst += 16, src += pitch) {
    for (int x = 0; x < 16; x += 8) {
      const __m64 a = Load64(src + x), b = Load64(src + x + next);
      __m64 r;
      if (kOp == Op::kCentre) {
        const __m64 c = Load64(src + pitch + x), d = Load64(src + pitch + x + 1);
        r = _mm_avg_pu8(_mm_avg_pu8(a, b), _mm_avg_pu8(c, d));
      } else if (kOp == Op::kHalf) {
        r = _mm_avg_pu8(a, b);
      } else if (kOp == Op::kQuarterLeft) {
        r = _mm_avg_pu8(a, _mm_avg_pu8(a, b));
      } else {
        r = _mm_avg_pu8(b, _mm_avg_pu8(a, b));
      }
      Store64(dst + x, r);
    }
  }
}

}  // namespace

extern "C" {

void MciHqPredLuma1_SSE(uint8_t* d, const uint8_t* s, int32_t p) { Averaged<Op::kQuarterLeft, true>(d, s, p); }
void MciHqPredLuma2_SSE(uint8_t* d, const uint8_t* s, int32_t p) { Averaged<Op::kHalf, true>(d, s, p); }
void MciHqPredLuma3_SSE(uint8_t* d, const uint8_t* s, int32_t p) { Averaged<Op::kQuarterRight, true>(d, s, p); }
void MciHqPredLuma4_SSE(uint8_t* d, const uint8_t* s, int32_t p) { Averaged<Op::kQuarterLeft, false>(d, s, p); }
void MciHqPredLuma8_SSE(uint8_t* d, const uint8_t* s, int32_t p) { Averaged<Op::kHalf, false>(d, s, p); }
void MciHqPredLuma10_SSE(uint8_t* d, const uint8_t* s, int32_t p) { Averaged<Op::kCentre, true>(d, s, p); }
void MciHqPredLuma12_SSE(uint8_t* d, const uint8_t* s, int32_t p) { Averaged<Op::kQuarterRight, false>(d, s, p); }

}  // extern "C"
