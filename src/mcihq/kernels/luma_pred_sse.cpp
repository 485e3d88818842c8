// SSE luma predictors: the phases that are byte averages alone, eight bytes
// at a time with the byte-average instruction on the MMX registers.
// (3a + b + 3) >> 2 equals avg(a, avg(a, b)) for all bytes, and likewise for
// the other one-dimensional quarter phases.
#include <xmmintrin.h>

#include "mcihq/kernels/halfpel_sse.h"
#include "mcihq/kernels/mcihq_kernels.h"
#include "platform/simd/mmx_memory.h"

namespace {

using kasimd::Load64;
using kasimd::Store64;
using mcihq::HalfPel8;

// kHalf: the half-pel sample itself; the quarters average it once more with
// the nearer of its two samples (the first one, or the neighbour).
enum class Op { kHalf, kQuarterNear, kQuarterFar };

template <Op kOp, int kHx, int kHy>
void Averaged(uint8_t* dst, const uint8_t* src, int32_t pitch) {
  const int32_t next = kHx ? 1 : pitch;
  for (int y = 0; y < 16; ++y, dst += 16, src += pitch) {
    for (int x = 0; x < 16; x += 8) {
      const __m64 half = HalfPel8<kHx, kHy>(src + x, pitch, 1);
      __m64 r = half;
      if (kOp == Op::kQuarterNear) r = _mm_avg_pu8(Load64(src + x), half);
      if (kOp == Op::kQuarterFar) r = _mm_avg_pu8(Load64(src + x + next), half);
      Store64(dst + x, r);
    }
  }
}

}  // namespace

extern "C" {

void MciHqPredLuma1_SSE(uint8_t* d, const uint8_t* s, int32_t p) {
  Averaged<Op::kQuarterNear, 1, 0>(d, s, p);
}
void MciHqPredLuma2_SSE(uint8_t* d, const uint8_t* s, int32_t p) {
  Averaged<Op::kHalf, 1, 0>(d, s, p);
}
void MciHqPredLuma3_SSE(uint8_t* d, const uint8_t* s, int32_t p) {
  Averaged<Op::kQuarterFar, 1, 0>(d, s, p);
}
void MciHqPredLuma4_SSE(uint8_t* d, const uint8_t* s, int32_t p) {
  Averaged<Op::kQuarterNear, 0, 1>(d, s, p);
}
void MciHqPredLuma8_SSE(uint8_t* d, const uint8_t* s, int32_t p) {
  Averaged<Op::kHalf, 0, 1>(d, s, p);
}
void MciHqPredLuma10_SSE(uint8_t* d, const uint8_t* s, int32_t p) {
  Averaged<Op::kHalf, 1, 1>(d, s, p);
}
void MciHqPredLuma12_SSE(uint8_t* d, const uint8_t* s, int32_t p) {
  Averaged<Op::kQuarterFar, 0, 1>(d, s, p);
}

}  // extern "C"
