// SSE stores and flushes: averages of two predictions with the byte-average
// instruction, and the row ramps of the band flushes. The row ramps work on
// eight bytes at a time and finish each row with a scalar tail, so a flush
// writes exactly its width.
#include <string.h>
#include <xmmintrin.h>

#include "mcihq/kernels/mcihq_kernels.h"
#include "mcihq/kernels/ramp.h"
#include "mcihq/kernels/ramp_mmx.h"
#include "platform/simd/mmx_memory.h"

namespace {

using kasimd::Load64;
using kasimd::Store64;
using mcihq::FadeBytes;
using mcihq::FadeLanes;

void AvgBlock(const uint8_t* p1, const uint8_t* p2, int predStride, uint8_t* band, int32_t pitch,
              int rows, int bytes) {
  for (int y = 0; y < rows; ++y, p1 += predStride, p2 += predStride, band += pitch)
    for (int x = 0; x < bytes; x += 8)
      Store64(band + x, _mm_avg_pu8(Load64(p1 + x), Load64(p2 + x)));
}

void BlendRows(uint8_t* out, int32_t outStride, const uint8_t* band, int32_t bandPitch,
               int32_t bytes, int32_t rows, const int* weights, const int* rounds) {
  for (int r = 0; r < rows; ++r, out += outStride, band += bandPitch) {
    int x = 0;
    for (; x + 8 <= bytes; x += 8)
      Store64(out + x, FadeBytes(Load64(out + x), Load64(band + x), weights[r], rounds[r]));
    mcihq::FadeRow(out + x, band + x, bytes - x, weights[r], rounds[r]);
  }
}

void CopyRows(uint8_t* out, int32_t outStride, const uint8_t* band, int32_t bandPitch,
              int32_t bytes, int first, int end) {
  if (bytes <= 0) return;
  for (int r = first; r < end; ++r) memcpy(out + r * outStride, band + r * bandPitch, bytes);
}

// BlendRows wants a rounding term per row; these four entries limit a chroma ramp to four rows.
const int kChromaRounds[4] = {3, 3, 3, 3};

}  // namespace

extern "C" {

void MciHqStoreLumaAvg_SSE(const uint8_t* p1, const uint8_t* p2, uint8_t* band, int32_t pitch) {
  AvgBlock(p1, p2, 16, band, pitch, 16, 16);
}

void MciHqStoreLumaAvgRamp_SSE(const uint8_t* p1, const uint8_t* p2, uint8_t* band, int32_t pitch) {
  const __m64 zero = _mm_setzero_si64(), round = _mm_set1_pi16(3);
  // Old and new weights add up to 8 in each column. The old share falls 7, 6, 5, 4, 4, 3, 2, 1
  // over columns 0 to 7, so both middle columns mix half and half.
  const __m64 wOldLo = _mm_setr_pi16(7, 6, 5, 4), wNewLo = _mm_setr_pi16(1, 2, 3, 4);
  const __m64 wOldHi = _mm_setr_pi16(4, 3, 2, 1), wNewHi = _mm_setr_pi16(4, 5, 6, 7);
  for (int y = 0; y < 16; ++y, p1 += 16, p2 += 16, band += pitch) {
    // The old bytes must be read before the store below replaces them.
    const __m64 old8 = Load64(band), new8 = _mm_avg_pu8(Load64(p1), Load64(p2));
    const __m64 lo = FadeLanes(_mm_unpacklo_pi8(old8, zero), _mm_unpacklo_pi8(new8, zero), wOldLo,
                               wNewLo, round);
    const __m64 hi = FadeLanes(_mm_unpackhi_pi8(old8, zero), _mm_unpackhi_pi8(new8, zero), wOldHi,
                               wNewHi, round);
    Store64(band, _mm_packs_pu16(lo, hi));
    // Columns 8 to 15 lie past the ramp and overwrite the band without reading it.
    Store64(band + 8, _mm_avg_pu8(Load64(p1 + 8), Load64(p2 + 8)));
  }
}

void MciHqBlendRowsRamp8_MMX(uint8_t* out, int32_t outStride, const uint8_t* band,
                             int32_t bandPitch, int32_t bytes, int32_t rows) {
  BlendRows(out, outStride, band, bandPitch, bytes, rows, mcihq::kLumaRamp, mcihq::kLumaRowRound);
}

void MciHqBlendRowsRamp4_MMX(uint8_t* out, int32_t outStride, const uint8_t* band,
                             int32_t bandPitch, int32_t bytes, int32_t rows) {
  BlendRows(out, outStride, band, bandPitch, bytes, rows, mcihq::kChromaRamp, kChromaRounds);
}

void MciHqFlushLuma_SSE(uint8_t* out, const uint8_t* band, int32_t bandPitch, int32_t width,
                        int32_t rows, int32_t outStride) {
  // At most 16 rows go out: the first 8 fade over the picture already in `out`, the rest replace
  // it. With rows = 5, five are blended and the copy from 8 to 5 does nothing.
  const int total = mcihq::Min(rows, 16);
  MciHqBlendRowsRamp8_MMX(out, outStride, band, bandPitch, width, mcihq::Min(total, 8));
  CopyRows(out, outStride, band, bandPitch, width, 8, total);
}

void MciHqStoreChromaAvg_SSE_YV12(const uint8_t* p1U, const uint8_t* p2U, uint8_t* bU,
                                  const uint8_t* p1V, const uint8_t* p2V, uint8_t* bV,
                                  int32_t pitch) {
  AvgBlock(p1U, p2U, 8, bU, pitch, 8, 8);
  AvgBlock(p1V, p2V, 8, bV, pitch, 8, 8);
}

// An interleaved row holds 8 pairs, hence 16 bytes over 8 rows in a single call. The unnamed V
// arguments are ignored and keep the parameter list equal to the YV12 one.
void MciHqStoreChromaAvg_SSE_NV12(const uint8_t* p1, const uint8_t* p2, uint8_t* band,
                                  const uint8_t*, const uint8_t*, uint8_t*, int32_t pitch) {
  AvgBlock(p1, p2, 16, band, pitch, 8, 16);
}

// One 8x8 plane block of the average of two predictions, columns 0..3 faded.
void MciHqBlendColsRamp8Avg_MMX(const uint8_t* p1, const uint8_t* p2, uint8_t* band,
                                int32_t pitch) {
  const __m64 zero = _mm_setzero_si64(), round = _mm_set1_pi16(3);
  const __m64 wOld = _mm_setr_pi16(7, 5, 3, 1), wNew = _mm_setr_pi16(1, 3, 5, 7);
  for (int y = 0; y < 8; ++y, p1 += 8, p2 += 8, band += pitch) {
    const __m64 new8 = _mm_avg_pu8(Load64(p1), Load64(p2));
    const __m64 lo = FadeLanes(_mm_unpacklo_pi8(Load64(band), zero), _mm_unpacklo_pi8(new8, zero),
                               wOld, wNew, round);
    Store64(band, _mm_packs_pu16(lo, _mm_unpackhi_pi8(new8, zero)));
  }
}

void MciHqStoreChromaAvgRamp_SSE_YV12(const uint8_t* p1U, const uint8_t* p2U, uint8_t* bU,
                                      const uint8_t* p1V, const uint8_t* p2V, uint8_t* bV,
                                      int32_t pitch) {
  MciHqBlendColsRamp8Avg_MMX(p1U, p2U, bU, pitch);
  MciHqBlendColsRamp8Avg_MMX(p1V, p2V, bV, pitch);
}

void MciHqFlushChroma_SSE_YV12(uint8_t* oU, const uint8_t* bU, uint8_t* oV, const uint8_t* bV,
                               int32_t bandPitch, int32_t cw, int32_t rows, int32_t outStride) {
  // The ramp is capped at the four entries of kChromaRounds; rows 4 up to `total` are then plain
  // copies.
  const int total = mcihq::Min(rows, 8), ramp = mcihq::Min(total, 4);
  MciHqBlendRowsRamp4_MMX(oU, outStride, bU, bandPitch, cw, ramp);
  CopyRows(oU, outStride, bU, bandPitch, cw, 4, total);
  MciHqBlendRowsRamp4_MMX(oV, outStride, bV, bandPitch, cw, ramp);
  CopyRows(oV, outStride, bV, bandPitch, cw, 4, total);
}

}  // extern "C"
