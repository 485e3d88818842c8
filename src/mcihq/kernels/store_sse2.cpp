// SSE2 chroma store and flush of interleaved (NV12) pairs, 16 bytes at a
// time in the 128-bit registers with unaligned moves; the flush finishes each
// row with a scalar tail, so it writes exactly its width.
#include <emmintrin.h>
#include <string.h>

#include "mcihq/kernels/mcihq_kernels.h"
#include "mcihq/kernels/ramp.h"

namespace {

inline __m128i Load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store128(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Computes (old * wOld + new * wNew + round) >> 3 per lane. With weights adding up to 8 the
// largest sum is 8 * 255 + 3 = 2043, which fits the lane and shifts down to 255. A rounding term
// of 3 sends exact halves down: 100 and 200 with weights 7 and 1 give 903 >> 3 = 112.
inline __m128i Fade16(__m128i old16, __m128i new16, __m128i wOld, __m128i wNew, __m128i round) {
  const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(old16, wOld), _mm_mullo_epi16(new16, wNew));
  return _mm_srli_epi16(_mm_add_epi16(sum, round), 3);
}

}  // namespace

extern "C" {

// Bytes 0..7 of each row are pairs 0..3, faded with 7, 5, 3, 1 eighths of the band.
void MciHqStoreChromaAvgRamp_SSE2_NV12(const uint8_t* p1, const uint8_t* p2, uint8_t* band,
                                       const uint8_t*, const uint8_t*, uint8_t*, int32_t pitch) {
  const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(3);
  const __m128i wOld = _mm_setr_epi16(7, 7, 5, 5, 3, 3, 1, 1),
                wNew = _mm_setr_epi16(1, 1, 3, 3, 5, 5, 7, 7);
  for (int y = 0; y < 8; ++y, p1 += 16, p2 += 16, band += pitch) {
    const __m128i fresh = _mm_avg_epu8(Load128(p1), Load128(p2));
    const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(band));
    const __m128i lo =
        Fade16(_mm_unpacklo_epi8(old, zero), _mm_unpacklo_epi8(fresh, zero), wOld, wNew, round);
    Store128(band, _mm_packus_epi16(lo, _mm_unpackhi_epi8(fresh, zero)));
  }
}

void MciHqBlendRowsRamp4_SSE2(uint8_t* out, int32_t outStride, const uint8_t* band,
                              int32_t bandPitch, int32_t bytes, int32_t rows) {
  const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(mcihq::kChromaRound);
  for (int r = 0; r < rows; ++r, out += outStride, band += bandPitch) {
    const int w = mcihq::kChromaRamp[r];
    const __m128i wOld = _mm_set1_epi16(static_cast<short>(w)),
                  wNew = _mm_set1_epi16(static_cast<short>(8 - w));
    int x = 0;
    for (; x + 16 <= bytes; x += 16) {
      const __m128i o = Load128(out + x), b = Load128(band + x);
      const __m128i lo =
          Fade16(_mm_unpacklo_epi8(o, zero), _mm_unpacklo_epi8(b, zero), wOld, wNew, round);
      const __m128i hi =
          Fade16(_mm_unpackhi_epi8(o, zero), _mm_unpackhi_epi8(b, zero), wOld, wNew, round);
      Store128(out + x, _mm_packus_epi16(lo, hi));
    }
    mcihq::FadeRow(out + x, band + x, bytes - x, w, mcihq::kChromaRound);
  }
}

void MciHqFlushChroma_SSE2_NV12(uint8_t* o, const uint8_t* b, uint8_t*, const uint8_t*,
                                int32_t bandPitch, int32_t cw, int32_t rows, int32_t outStride) {
  const int total = mcihq::Min(rows, 8);
  MciHqBlendRowsRamp4_SSE2(o, outStride, b, bandPitch, 2 * cw, mcihq::Min(total, 4));
  for (int r = 4; r < total && cw > 0; ++r)
    memcpy(o + r * outStride, b + r * bandPitch, 2 * static_cast<size_t>(cw));
}

}  // extern "C"
