// MMX row kernels. The caller clears the MMX state after each plane.
#include <mmintrin.h>

#include "resample/row_kernel_util.h"
#include "resample/row_kernels.h"

namespace {

// Interleaving with zero turns four bytes into four 16-bit lanes holding 0 to 255, which the
// signed multiplies read as positive numbers.
inline __m64 Widen(uint32_t four_bytes) {
  return _mm_unpacklo_pi8(_mm_cvtsi32_si64(int(four_bytes)), _mm_setzero_si64());
}

// 16-bit sums to bytes: add 64 with saturation, shift keeping the sign, pack.
inline uint32_t Finish16(__m64 sums) {
  // The saturating add matters at the top of the range: 32767 + 64 stays 32767 and shifts to 255,
  // where a plain add would wrap negative and end as 0. A sum of 12800 becomes 12864 and then 100.
  // Negative results are clamped to 0 by the unsigned pack.
  const __m64 r = _mm_srai_pi16(_mm_adds_pi16(sums, _mm_set1_pi16(64)), 7);
  return uint32_t(_mm_cvtsi64_si32(_mm_packs_pu16(r, _mm_setzero_si64())));
}

// Vertical pass over a run of bytes, 4 at a time, then 1 to 3 one by one.
template <bool kWide>
void VFilterBytes(int32_t bytes, int32_t taps, const int16_t* coefs, const int32_t* row_steps,
                  const uint8_t* src, uint8_t* dst) {
  const __m64 zero = _mm_setzero_si64();
  int32_t at = 0;
  // The bound keeps each 4-byte load and store inside the row, so a row of 7 bytes takes one pass
  // here and three in the tail.
  for (; at + 4 <= bytes; at += 4) {
    const uint8_t* p = src + at;
    __m64 sums;
    // The narrow form keeps just the low 16 bits of products and sums. Partial sums may wrap
    // without harm as long as the final sum fits in int16, because wrap-around addition gives the
    // same low bits in any order.
    if (!kWide) {
      sums = zero;
      for (int32_t j = 0; j < taps; ++j) {
        sums = _mm_add_pi16(sums, _mm_mullo_pi16(Widen(KaLoad32(p)), _mm_set1_pi16(coefs[j])));
        // No step follows the last tap, so taps - 1 entries of row_steps are enough.
        if (j + 1 < taps) p += row_steps[j];
      }
    } else {
      __m64 lo = zero, hi = zero;
      for (int32_t j = 0; j < taps; ++j) {
        const __m64 x = Widen(KaLoad32(p));
        const __m64 c = _mm_set1_pi16(coefs[j]);
        // Pairing each sample with a zero makes the multiply-add return one full 32-bit product
        // per lane. A sample of 200 with coefficient -300 gives -60000, which 16 bits could not
        // hold.
        lo = _mm_add_pi32(lo, _mm_madd_pi16(_mm_unpacklo_pi16(x, zero), c));
        hi = _mm_add_pi32(hi, _mm_madd_pi16(_mm_unpackhi_pi16(x, zero), c));
        if (j + 1 < taps) p += row_steps[j];
      }
      // Saturating here does not alter the byte: a sum of 40000 becomes 32767 and ends as 255, as
      // (40000 + 64) >> 7 = 313 would after clamping.
      sums = _mm_packs_pi32(lo, hi);
    }
    KaStore32(dst + at, Finish16(sums));
  }
  for (; at < bytes; ++at) dst[at] = KaVerticalByte<kWide>(src + at, taps, coefs, row_steps);
}

// 8-bit horizontal pass: groups of 4 taps (a fixed count, or all of them
// when kFixed4 < 0), then a group of 2 when kPair is set.
template <int kFixed4, bool kPair>
void HFilter8(int32_t dst_width, int32_t taps, const int16_t* coefs, const int16_t* window_steps,
              const uint8_t* row, uint8_t* dst) {
  // Ten taps with kFixed4 < 0 and kPair set make two groups of 4 and one pair. Taps that fit
  // neither would be left out, so the instance must match the tap count.
  const int32_t groups = kFixed4 >= 0 ? kFixed4 : taps >> 2;
  const uint8_t* p = row;
  for (int32_t x = 0; x < dst_width; ++x) {
    // Steps add up from one output to the next, so outputs have to be computed in order from x =
    // 0.
    p += window_steps[x];
    const uint8_t* q = p;
    const int16_t* c = coefs + x * taps;
    __m64 acc = _mm_setzero_si64();
    for (int32_t g = 0; g < groups; ++g, q += 4, c += 4) {
      // Copied because coefs is only guaranteed the alignment of int16_t.
      __m64 k;
      memcpy(&k, c, 8);
      acc = _mm_add_pi32(acc, _mm_madd_pi16(Widen(KaLoad32(q)), k));
    }
    if (kPair) {
      // Exactly two coefficients and two pixels are loaded. The upper lanes are zero and add
      // nothing, and nothing past the window is read.
      const __m64 k = _mm_cvtsi32_si64(int(KaLoad32(reinterpret_cast<const uint8_t*>(c))));
      acc = _mm_add_pi32(acc, _mm_madd_pi16(Widen(KaLoad16(q)), k));
    }
    // Each half of acc holds part of the sum in 32 bits, so the total is exact before rounding and
    // the 8-bit pass needs no wide variant.
    const int32_t sum = _mm_cvtsi64_si32(acc) + _mm_cvtsi64_si32(_mm_srli_si64(acc, 32));
    dst[x] = KaRoundSaturated(sum);
  }
}

template <int kBpp>
inline uint32_t LoadPixel(const uint8_t* p) { return kBpp == 4 ? KaLoad32(p) : KaLoad24(p); }
template <int kBpp>
inline void StorePixel(uint8_t* p, uint32_t v) {
  // A 3-byte pixel is stored without its fourth lane, which would otherwise overwrite the next
  // pixel or run past the row.
  if (kBpp == 4) KaStore32(p, v);
  else KaStore24(p, v);
}

// 24- and 32-bit horizontal pass: one tap (one pixel) at a time, the
// coefficient broadcast over the pixel's bytes.
template <int kBpp, bool kWide>
void HFilterPacked(int32_t dst_width, int32_t taps, const int16_t* coefs,
                   const int16_t* window_steps, const uint8_t* row, uint8_t* dst) {
  const __m64 zero = _mm_setzero_si64();
  const uint8_t* p = row;
  for (int32_t x = 0; x < dst_width; ++x, coefs += taps, dst += kBpp) {
    p += window_steps[x];
    __m64 sums;
    if (!kWide) {
      sums = zero;
      // All channels of a pixel share one coefficient, so a tap is one broadcast multiply. With
      // 3-byte pixels the fourth lane stays zero throughout.
      for (int32_t j = 0; j < taps; ++j)
        sums = _mm_add_pi16(
            sums, _mm_mullo_pi16(Widen(LoadPixel<kBpp>(p + j * kBpp)), _mm_set1_pi16(coefs[j])));
    } else {
      __m64 lo = zero, hi = zero;
      for (int32_t j = 0; j < taps; ++j) {
        const __m64 v = Widen(LoadPixel<kBpp>(p + j * kBpp));
        const __m64 c = _mm_set1_pi16(coefs[j]);
        lo = _mm_add_pi32(lo, _mm_madd_pi16(_mm_unpacklo_pi16(v, zero), c));
        hi = _mm_add_pi32(hi, _mm_madd_pi16(_mm_unpackhi_pi16(v, zero), c));
      }
      sums = _mm_packs_pi32(lo, hi);
    }
    StorePixel<kBpp>(dst, Finish16(sums));
  }
}

}  // namespace

KA_RESAMPLER_VFILTER(Resampler_VFilter8_MMX) {
  VFilterBytes<false>(width, taps, coefs, row_steps, src, dst);
}
KA_RESAMPLER_VFILTER(Resampler_VFilter8_MMX_Wide) {
  VFilterBytes<true>(width, taps, coefs, row_steps, src, dst);
}
// A vertical pass weights each byte of a row alike, so packed pixels are handled as a plain run of
// width times 3 or 4 bytes.
KA_RESAMPLER_VFILTER(Resampler_VFilter24_MMX) {
  VFilterBytes<false>(width * 3, taps, coefs, row_steps, src, dst);
}
KA_RESAMPLER_VFILTER(Resampler_VFilter24_MMX_Wide) {
  VFilterBytes<true>(width * 3, taps, coefs, row_steps, src, dst);
}
KA_RESAMPLER_VFILTER(Resampler_VFilter32_MMX) {
  VFilterBytes<false>(width * 4, taps, coefs, row_steps, src, dst);
}
KA_RESAMPLER_VFILTER(Resampler_VFilter32_MMX_Wide) {
  VFilterBytes<true>(width * 4, taps, coefs, row_steps, src, dst);
}

KA_RESAMPLER_HFILTER(Resampler_HFilter8_MMX_T2) {
  HFilter8<0, true>(dst_width, taps, coefs, window_steps, row, dst);
}
KA_RESAMPLER_HFILTER(Resampler_HFilter8_MMX_T4) {
  HFilter8<1, false>(dst_width, taps, coefs, window_steps, row, dst);
}
KA_RESAMPLER_HFILTER(Resampler_HFilter8_MMX_T6) {
  HFilter8<1, true>(dst_width, taps, coefs, window_steps, row, dst);
}
// The tap count is read at run time here: a multiple of 4 for this one, and a multiple of 4 plus 2
// for the next.
KA_RESAMPLER_HFILTER(Resampler_HFilter8_MMX_N4) {
  HFilter8<-1, false>(dst_width, taps, coefs, window_steps, row, dst);
}
KA_RESAMPLER_HFILTER(Resampler_HFilter8_MMX_N4r2) {
  HFilter8<-1, true>(dst_width, taps, coefs, window_steps, row, dst);
}

KA_RESAMPLER_HFILTER(Resampler_HFilter24_MMX) {
  HFilterPacked<3, false>(dst_width, taps, coefs, window_steps, row, dst);
}
KA_RESAMPLER_HFILTER(Resampler_HFilter24_MMX_Wide) {
  HFilterPacked<3, true>(dst_width, taps, coefs, window_steps, row, dst);
}
KA_RESAMPLER_HFILTER(Resampler_HFilter32_MMX) {
  HFilterPacked<4, false>(dst_width, taps, coefs, window_steps, row, dst);
}
KA_RESAMPLER_HFILTER(Resampler_HFilter32_MMX_Wide) {
  HFilterPacked<4, true>(dst_width, taps, coefs, window_steps, row, dst);
}
