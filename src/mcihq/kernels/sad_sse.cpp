// SSE cost kernels: one 8-byte sum-of-absolute-differences instruction per
// 8-byte row piece, 32-bit accumulators, half-pel rows from the byte-average
// instruction. They leave the MMX state in use for the end-of-SIMD hook.
#include <xmmintrin.h>

#include "mcihq/kernels/halfpel_sse.h"
#include "mcihq/kernels/mcihq_kernels.h"
#include "platform/simd/mmx_memory.h"

namespace {

using kasimd::Load32;
using kasimd::Load64;
using mcihq::HalfPel8;

// `pieces` 8-byte pieces per row, `rows` rows; pieces sum in their own accumulators.
// The centre phase: each row's horizontal average serves two output rows.
int32_t SadCentre(const uint8_t* ref, const uint8_t* block, int32_t stride, int pieces, int rows,
                  int step) {
  // There are two accumulators, so `pieces` must be 1 or 2. With one piece the second stays zero
  // and the final addition is still right.
  __m64 acc[2] = {_mm_setzero_si64(), _mm_setzero_si64()};
  // The block is walked one 8-byte column at a time from top to bottom, because `above` can be
  // carried on only within the same column.
  for (int k = 0; k < pieces; ++k) {
    const uint8_t* r = ref + 8 * k;
    __m64 above = _mm_avg_pu8(Load64(r), Load64(r + step));
    for (int y = 0; y < rows; ++y) {
      // The pointer moves on before the load, so `below` comes from reference row y + 1 while the
      // block is read at row y. In all rows + 1 reference rows are read, each up to `step` bytes
      // past the last piece.
      r += stride;
      const __m64 below = _mm_avg_pu8(Load64(r), Load64(r + step));
      // Averaging in two stages rounds up twice, and this must stay so to match the portable
      // kernel. For the samples 0, 1 over 0, 0 the row averages are 1 and 0 and the result is 1,
      // whereas one rounded mean of the four, (1 + 2) >> 2, would be 0.
      acc[k] = _mm_add_pi32(
          acc[k], _mm_sad_pu8(_mm_avg_pu8(above, below), Load64(block + y * stride + 8 * k)));
      // Reusing the lower average makes 17 horizontal averages for a 16-row column instead of 32.
      above = below;
    }
  }
  return _mm_cvtsi64_si32(_mm_add_pi32(acc[0], acc[1]));
}

template <int kHx, int kHy>
int32_t SadHalfPel(const uint8_t* ref, const uint8_t* block, int32_t stride, int pieces, int rows,
                   int step) {
  // The condition is a compile-time constant, but it is a plain `if`, so the loop below is still
  // instantiated for the centre phase and HalfPel8 has to compile for it.
  if (kHx && kHy) return SadCentre(ref, block, stride, pieces, rows, step);
  __m64 left = _mm_setzero_si64(), right = _mm_setzero_si64();
  for (int y = 0; y < rows; ++y, ref += stride, block += stride) {
    left = _mm_add_pi32(left, _mm_sad_pu8(HalfPel8<kHx, kHy>(ref, stride, step), Load64(block)));
    // Any count other than 2 measures just the first 8 bytes of a row; `right` then stays zero.
    if (pieces == 2)
      right = _mm_add_pi32(
          right, _mm_sad_pu8(HalfPel8<kHx, kHy>(ref + 8, stride, step), Load64(block + 8)));
  }
  // The SAD instruction puts its sum in the low 16 bits and clears the rest, so the low 32-bit
  // lane holds the whole total.
  return _mm_cvtsi64_si32(_mm_add_pi32(left, right));
}

// Same accumulation without interpolation, with a separate stride for each side.
int32_t SadArea(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb, int pieces, int rows) {
  __m64 left = _mm_setzero_si64(), right = _mm_setzero_si64();
  for (int y = 0; y < rows; ++y, a += sa, b += sb) {
    left = _mm_add_pi32(left, _mm_sad_pu8(Load64(a), Load64(b)));
    if (pieces == 2) right = _mm_add_pi32(right, _mm_sad_pu8(Load64(a + 8), Load64(b + 8)));
  }
  return _mm_cvtsi64_si32(_mm_add_pi32(left, right));
}

template <int kHx, int kHy>
int32_t ChromaYv12(const uint8_t* rU, const uint8_t* bU, const uint8_t* rV, const uint8_t* bV,
                   int32_t stride) {
  return SadHalfPel<kHx, kHy>(rU, bU, stride, 1, 8, 1) +
         SadHalfPel<kHx, kHy>(rV, bV, stride, 1, 8, 1);
}

// The second piece starts at byte 8, which is a pair boundary, so the step of 2 keeps U with U and
// V with V in both pieces.
template <int kHx, int kHy>
int32_t ChromaNv12(const uint8_t* r, const uint8_t* b, const uint8_t*, const uint8_t*,
                   int32_t stride) {
  return SadHalfPel<kHx, kHy>(r, b, stride, 2, 8, 2);
}

}  // namespace

extern "C" {

// Luma is 2 pieces by 16 rows. The digit picks the phase as in the portable kernels: 1 horizontal,
// 2 vertical, 3 both.
int32_t MciHqSadLuma0_SSE(const uint8_t* r, const uint8_t* b, int32_t s) {
  return SadHalfPel<0, 0>(r, b, s, 2, 16, 1);
}
int32_t MciHqSadLuma1_SSE(const uint8_t* r, const uint8_t* b, int32_t s) {
  return SadHalfPel<1, 0>(r, b, s, 2, 16, 1);
}
int32_t MciHqSadLuma2_SSE(const uint8_t* r, const uint8_t* b, int32_t s) {
  return SadHalfPel<0, 1>(r, b, s, 2, 16, 1);
}
int32_t MciHqSadLuma3_SSE(const uint8_t* r, const uint8_t* b, int32_t s) {
  return SadHalfPel<1, 1>(r, b, s, 2, 16, 1);
}

int32_t MciHqSadChroma0_SSE_YV12(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                 const uint8_t* d, int32_t s) {
  return ChromaYv12<0, 0>(a, b, c, d, s);
}
int32_t MciHqSadChroma1_SSE_YV12(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                 const uint8_t* d, int32_t s) {
  return ChromaYv12<1, 0>(a, b, c, d, s);
}
int32_t MciHqSadChroma2_SSE_YV12(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                 const uint8_t* d, int32_t s) {
  return ChromaYv12<0, 1>(a, b, c, d, s);
}
int32_t MciHqSadChroma3_SSE_YV12(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                 const uint8_t* d, int32_t s) {
  return ChromaYv12<1, 1>(a, b, c, d, s);
}
int32_t MciHqSadChroma0_SSE_NV12(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                 const uint8_t* d, int32_t s) {
  return ChromaNv12<0, 0>(a, b, c, d, s);
}
int32_t MciHqSadChroma1_SSE_NV12(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                 const uint8_t* d, int32_t s) {
  return ChromaNv12<1, 0>(a, b, c, d, s);
}
int32_t MciHqSadChroma2_SSE_NV12(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                 const uint8_t* d, int32_t s) {
  return ChromaNv12<0, 1>(a, b, c, d, s);
}
int32_t MciHqSadChroma3_SSE_NV12(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                 const uint8_t* d, int32_t s) {
  return ChromaNv12<1, 1>(a, b, c, d, s);
}

// Two passes: the sum against zero (started at 128 for the rounding) gives
// the mean, then the sum of distances to the mean, rows from the last up.
int32_t MciHqBlockActivity_SSE(const uint8_t* p, int32_t stride) {
  const __m64 zero = _mm_setzero_si64();
  __m64 acc = _mm_cvtsi32_si64(128);
  for (int y = 0; y < 16; ++y) {
    const uint8_t* row = p + y * stride;
    // The distance of unsigned bytes to zero is their plain sum, so this adds up 16 samples per
    // row.
    acc = _mm_add_pi32(
        acc, _mm_add_pi32(_mm_sad_pu8(Load64(row), zero), _mm_sad_pu8(Load64(row + 8), zero)));
  }
  const int mean = _mm_cvtsi64_si32(acc) >> 8;
  // The mean is at most (65280 + 128) >> 8 = 255, so the cast keeps its eight bits, and the SAD
  // instruction reads them as unsigned even when the char is negative.
  const __m64 m = _mm_set1_pi8(static_cast<char>(mean));
  __m64 act = _mm_setzero_si64();
  for (int y = 15; y >= 0; --y) {
    const uint8_t* row = p + y * stride;
    act = _mm_add_pi32(act,
                       _mm_add_pi32(_mm_sad_pu8(Load64(row), m), _mm_sad_pu8(Load64(row + 8), m)));
  }
  return _mm_cvtsi64_si32(act);
}

// The last two arguments are 8-byte pieces per row and rows, so 16x8 becomes 2 and 8, and 8x16
// becomes 1 and 16.
int32_t MciHqSad16x8_SSE(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  return SadArea(a, sa, b, sb, 2, 8);
}
int32_t MciHqSad8x16_SSE(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  return SadArea(a, sa, b, sb, 1, 16);
}

int32_t MciHqSadChroma8x4_SSE_YV12(const uint8_t* aU, const uint8_t* aV, int32_t sa,
                                   const uint8_t* bU, const uint8_t* bV, int32_t sb) {
  return SadArea(aU, sa, bU, sb, 1, 4) + SadArea(aV, sa, bV, sb, 1, 4);
}
// Eight interleaved pairs fill two pieces, so a single call measures U and V together.
int32_t MciHqSadChroma8x4_SSE_NV12(const uint8_t* a, const uint8_t*, int32_t sa, const uint8_t* b,
                                   const uint8_t*, int32_t sb) {
  return SadArea(a, sa, b, sb, 2, 4);
}

// 4 bytes by 8 rows with MMX alone: |a - b| from two saturating subtractions,
// even and odd rows summed in 16-bit lanes (at most 8160 in all).
int32_t MciHqSadChroma4x8_MMX(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  const __m64 zero = _mm_setzero_si64();
  __m64 even = zero, odd = zero;
  for (int y = 0; y < 8; y += 2) {
    for (int k = 0; k < 2; ++k) {
      const __m64 x = Load32(a + (y + k) * sa), z = Load32(b + (y + k) * sb);
      // One of the two subtractions saturates to 0, so the OR leaves the absolute difference: for
      // 10 and 14 they give 0 and 4, hence 4. Widening to 16 bits comes before the summing, since
      // byte lanes would overflow.
      const __m64 d = _mm_unpacklo_pi8(_mm_or_si64(_mm_subs_pu8(x, z), _mm_subs_pu8(z, x)), zero);
      if (k == 0)
        even = _mm_add_pi16(even, d);
      else
        odd = _mm_add_pi16(odd, d);
    }
  }
  // The multiply-add treats lanes as signed 16-bit; each holds at most 8 * 255 = 2040, so none
  // turns negative. Multiplying by one adds neighbours: lanes 1, 2, 3, 4 become 3 and 7, and the
  // shift below folds them into 10.
  const __m64 pairs = _mm_madd_pi16(_mm_add_pi16(even, odd), _mm_set1_pi16(1));
  return _mm_cvtsi64_si32(_mm_add_pi32(pairs, _mm_srli_si64(pairs, 32)));
}

// SadArea does not fit here: its smallest piece is 8 bytes, which would count four columns beyond
// the 4-byte width of each plane.
int32_t MciHqSadChroma4x8_SSE_YV12(const uint8_t* aU, const uint8_t* aV, int32_t sa,
                                   const uint8_t* bU, const uint8_t* bV, int32_t sb) {
  return MciHqSadChroma4x8_MMX(aU, sa, bU, sb) + MciHqSadChroma4x8_MMX(aV, sa, bV, sb);
}

}  // extern "C"
