// MMX luma predictors: the phases whose weights are not plain byte averages.
// Eight samples at a time are widened to 16-bit lanes, weighted, rounded
// with 7 and shifted by 4; the largest sum, 16 * 255 + 7, fits the lanes.
#include <mmintrin.h>

#include "mcihq/kernels/mcihq_kernels.h"
#include "platform/simd/mmx_memory.h"

namespace {

using kasimd::Load64;
using kasimd::Store64;

// A, B, C and D weigh the sample, its right neighbour, the one below and the one below right. Each
// instantiation here has weights summing to 16, so a flat area keeps its value: all 255 gives 4087
// >> 4 = 255.
template <int A, int B, int C, int D>
void Weighted(uint8_t* dst, const uint8_t* src, int32_t pitch) {
  const __m64 zero = _mm_setzero_si64();
  const __m64 wa = _mm_set1_pi16(A), wb = _mm_set1_pi16(B), wc = _mm_set1_pi16(C),
              wd = _mm_set1_pi16(D), round = _mm_set1_pi16(7);
  for (int y = 0; y < 16; ++y, dst += 16, src += pitch) {
    for (int x = 0; x < 16; x += 8) {
      // The second load overlaps the first by seven bytes. At x = 8 it reaches column 16, and at y
      // = 15 the lower pair reaches row 16, so 17 columns and 17 rows must be readable.
      const __m64 a = Load64(src + x), b = Load64(src + x + 1);
      const __m64 c = Load64(src + pitch + x), d = Load64(src + pitch + x + 1);
      // Interleaving with zero widens bytes without sign; lo carries samples 0..3 and hi samples
      // 4..7.
      __m64 lo = _mm_add_pi16(_mm_mullo_pi16(_mm_unpacklo_pi8(a, zero), wa),
                              _mm_mullo_pi16(_mm_unpacklo_pi8(b, zero), wb));
      __m64 hi = _mm_add_pi16(_mm_mullo_pi16(_mm_unpackhi_pi8(a, zero), wa),
                              _mm_mullo_pi16(_mm_unpackhi_pi8(b, zero), wb));
      lo = _mm_add_pi16(lo, _mm_add_pi16(_mm_mullo_pi16(_mm_unpacklo_pi8(c, zero), wc),
                                         _mm_mullo_pi16(_mm_unpacklo_pi8(d, zero), wd)));
      hi = _mm_add_pi16(hi, _mm_add_pi16(_mm_mullo_pi16(_mm_unpackhi_pi8(c, zero), wc),
                                         _mm_mullo_pi16(_mm_unpackhi_pi8(d, zero), wd)));
      // With weights 8, 3, 3, 2 and samples 10, 20, 30, 40 the sum is 310, and 317 >> 4 gives 19.
      // Sums stay below 32768, so the arithmetic shift never sees a negative lane.
      lo = _mm_srai_pi16(_mm_add_pi16(lo, round), 4);
      hi = _mm_srai_pi16(_mm_add_pi16(hi, round), 4);
      Store64(dst + x, _mm_packs_pu16(lo, hi));
    }
  }
}

}  // namespace

extern "C" {

// Reads exactly 16 columns and 16 rows. Like the weighted kernels it leaves the MMX state in use,
// so MciHqEmms has to run before x87 code.
void MciHqPredLuma0_MMX(uint8_t* dst, const uint8_t* src, int32_t pitch) {
  for (int y = 0; y < 16; ++y, dst += 16, src += pitch) {
    Store64(dst, Load64(src));
    Store64(dst + 8, Load64(src + 8));
  }
}

// Phase 5 is fx = 1, fy = 1, so the sample itself weighs most; 7, 13 and 15 move the 8 to the
// right, lower and lower right neighbour.
void MciHqPredLuma5_MMX(uint8_t* d, const uint8_t* s, int32_t p) { Weighted<8, 3, 3, 2>(d, s, p); }
void MciHqPredLuma6_MMX(uint8_t* d, const uint8_t* s, int32_t p) { Weighted<5, 5, 3, 3>(d, s, p); }
void MciHqPredLuma7_MMX(uint8_t* d, const uint8_t* s, int32_t p) { Weighted<3, 8, 2, 3>(d, s, p); }
void MciHqPredLuma9_MMX(uint8_t* d, const uint8_t* s, int32_t p) { Weighted<5, 3, 5, 3>(d, s, p); }
void MciHqPredLuma11_MMX(uint8_t* d, const uint8_t* s, int32_t p) { Weighted<3, 5, 3, 5>(d, s, p); }
void MciHqPredLuma13_MMX(uint8_t* d, const uint8_t* s, int32_t p) { Weighted<3, 2, 8, 3>(d, s, p); }
void MciHqPredLuma14_MMX(uint8_t* d, const uint8_t* s, int32_t p) { Weighted<3, 3, 5, 5>(d, s, p); }
void MciHqPredLuma15_MMX(uint8_t* d, const uint8_t* s, int32_t p) { Weighted<2, 3, 3, 8>(d, s, p); }

}  // extern "C"
