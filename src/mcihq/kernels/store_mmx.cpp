// MMX stores: plain copies of a prediction into the band, and the stores with
// the column ramp, in 16-bit lanes.
#include <mmintrin.h>

#include "mcihq/kernels/mcihq_kernels.h"
#include "mcihq/kernels/ramp_mmx.h"
#include "platform/simd/mmx_memory.h"

namespace {

using kasimd::Load64;
using kasimd::Store64;
using mcihq::FadeLanes;

void CopyBlock(const uint8_t* p, int predStride, uint8_t* band, int32_t pitch, int rows,
               int bytes) {
  for (int y = 0; y < rows; ++y, p += predStride, band += pitch)
    for (int x = 0; x < bytes; x += 8) Store64(band + x, Load64(p + x));
}

}  // namespace

extern "C" {

// Predictions are packed, 16 bytes per row without padding, while the band advances by its own
// pitch.
void MciHqStoreLuma_MMX(const uint8_t* p, uint8_t* band, int32_t pitch) {
  CopyBlock(p, 16, band, pitch, 16, 16);
}

// Columns 0..7 fade with 7, 6, 5, 4 | 4, 3, 2, 1 eighths of the band; 8..15 copy.
void MciHqStoreLumaRamp_MMX(const uint8_t* p, uint8_t* band, int32_t pitch) {
  const __m64 zero = _mm_setzero_si64(), round = _mm_set1_pi16(3);
  // Old and new weights add up to 8 in every lane, so a sum is at most 8 * 255 + 3 = 2043 and the
  // result never exceeds 255. In column 0, old 100 and new 200 give (700 + 200 + 3) >> 3 = 112.
  const __m64 wOldLo = _mm_setr_pi16(7, 6, 5, 4), wNewLo = _mm_setr_pi16(1, 2, 3, 4);
  const __m64 wOldHi = _mm_setr_pi16(4, 3, 2, 1), wNewHi = _mm_setr_pi16(4, 5, 6, 7);
  for (int y = 0; y < 16; ++y, p += 16, band += pitch) {
    // The band must already hold the window on the left here, because its bytes are the old side
    // of the fade.
    const __m64 old8 = Load64(band), new8 = Load64(p);
    const __m64 lo = FadeLanes(_mm_unpacklo_pi8(old8, zero), _mm_unpacklo_pi8(new8, zero), wOldLo,
                               wNewLo, round);
    const __m64 hi = FadeLanes(_mm_unpackhi_pi8(old8, zero), _mm_unpackhi_pi8(new8, zero), wOldHi,
                               wNewHi, round);
    Store64(band, _mm_packs_pu16(lo, hi));
    Store64(band + 8, Load64(p + 8));
  }
}

void MciHqStoreChroma_MMX_YV12(const uint8_t* pU, uint8_t* bU, const uint8_t* pV, uint8_t* bV,
                               int32_t pitch) {
  CopyBlock(pU, 8, bU, pitch, 8, 8);
  CopyBlock(pV, 8, bV, pitch, 8, 8);
}

// One 8x8 plane block: columns 0..3 fade with 7, 5, 3, 1 eighths of the band.
void MciHqBlendColsRamp8_MMX(const uint8_t* p, uint8_t* band, int32_t pitch) {
  const __m64 zero = _mm_setzero_si64(), round = _mm_set1_pi16(3);
  const __m64 wOld = _mm_setr_pi16(7, 5, 3, 1), wNew = _mm_setr_pi16(1, 3, 5, 7);
  for (int y = 0; y < 8; ++y, p += 8, band += pitch) {
    const __m64 new8 = Load64(p);
    const __m64 lo = FadeLanes(_mm_unpacklo_pi8(Load64(band), zero), _mm_unpacklo_pi8(new8, zero),
                               wOld, wNew, round);
    Store64(band, _mm_packs_pu16(lo, _mm_unpackhi_pi8(new8, zero)));
  }
}

void MciHqStoreChromaRamp_MMX_YV12(const uint8_t* pU, uint8_t* bU, const uint8_t* pV, uint8_t* bV,
                                   int32_t pitch) {
  MciHqBlendColsRamp8_MMX(pU, bU, pitch);
  MciHqBlendColsRamp8_MMX(pV, bV, pitch);
}

}  // extern "C"
