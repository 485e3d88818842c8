// MMX kernels: block stores into the band, the phase filters and the
// composition of grid pixels with interpolated phases.
#include <mmintrin.h>

#include "platform/simd/mmx_memory.h"
#include "superres/superres_fade_mmx.h"
#include "superres/superres_dsp.h"

using kasimd::Load32;
using kasimd::Load64;
using kasimd::Store32;
using kasimd::Store64;

namespace {

// wOld and wNew of the 8-column cross-fade, as words.
inline __m64 Words(short a, short b, short c, short d) { return _mm_setr_pi16(a, b, c, d); }

inline __m64 Widen(const void* p) { return _mm_unpacklo_pi8(Load32(p), _mm_setzero_si64()); }

// (9 * (a + b) - c - d + rounding) >> 4 on four words, clamped to 1..255.
inline __m64 HalfPel(__m64 a, __m64 b, __m64 c, __m64 d, __m64 rounding) {
  // Nine times a + b is built as 8 times plus once; at most 9 * 510 = 4590, it fits a signed word.
  const __m64 ab = _mm_add_pi16(a, b);
  __m64 v = _mm_add_pi16(_mm_slli_pi16(ab, 3), ab);
  v = _mm_sub_pi16(_mm_sub_pi16(v, c), d);
  // The shift has to be arithmetic because the sum can go negative: a = b = 0 and c = d = 255 give
  // -510.
  v = _mm_srai_pi16(_mm_add_pi16(v, rounding), 4);
  const __m64 one = _mm_set1_pi16(1);
  const __m64 positive = _mm_cmpgt_pi16(v, _mm_setzero_si64());
  v = _mm_or_si64(_mm_and_si64(positive, v), _mm_andnot_si64(positive, one));
  return _mm_packs_pu16(v, v);
}

}  // namespace

void SuperRes2xCopyBlock_MMX(const uint8_t* block, uint8_t* band, int32_t bandStride) {
  for (int y = 0; y < 16; ++y) {
    Store64(band + y * bandStride, Load64(block + y * 16));
    Store64(band + y * bandStride + 8, Load64(block + y * 16 + 8));
  }
}

void SuperRes2xBlendBlockH_MMX(const uint8_t* block, uint8_t* band, int32_t bandStride) {
  const __m64 oldLo = Words(7, 6, 5, 4), oldHi = Words(4, 3, 2, 1);
  const __m64 newLo = Words(1, 2, 3, 4), newHi = Words(4, 5, 6, 7);
  for (int y = 0; y < 16; ++y) {
    uint8_t* d = band + y * bandStride;
    // The left half fades over what the band already holds, so the block to the left must be
    // stored first; the right half simply overwrites.
    Store64(d, superres_simd::Fade8(Load64(d), Load64(block + y * 16), oldLo, oldHi, newLo, newHi));
    Store64(d + 8, Load64(block + y * 16 + 8));
  }
}

// MMX shares registers with the x87 unit, so this must run after the kernels and before x87
// floating-point code.
void SuperRes2xEmms(void) { _mm_empty(); }

// Both tap pairs stay symmetric about the point half a pixel right of p. Offset 0 takes pixels -1,
// 0, 1 and 2 of the line.
void SuperRes2xInterpV_MMX(const uint8_t* src, uint8_t* dst, int32_t pitch, int32_t offset) {
  const __m64 rounding = _mm_set1_pi16(8);
  for (int y = 0; y < 4; ++y) {
    const uint8_t* p = src + y * pitch;
    Store32(dst + y * pitch, HalfPel(Widen(p - offset), Widen(p + 1 + offset),
                                     Widen(p - 1 - 2 * offset), Widen(p + 2 + 2 * offset),
                                     rounding));
  }
}

// The pairs centre half a line below p, and k leans them sideways. Rounding 7 sends exact halves
// down where 8 sends them up: a sum of 24 gives 1 instead of 2.
void SuperRes2xInterpH_MMX(const uint8_t* src, uint8_t* dst, int32_t pitch, int32_t k) {
  const __m64 rounding = _mm_set1_pi16(7);
  for (int y = 0; y < 4; ++y) {
    const uint8_t* p = src + y * pitch;
    Store32(dst + y * pitch, HalfPel(Widen(p + k), Widen(p + pitch - k),
                                     Widen(p - pitch + 2 * k), Widen(p + 2 * pitch - 2 * k),
                                     rounding));
  }
}

void SuperRes2xComposeGrid_MMX(uint8_t* block, const uint8_t* window, int32_t pitch) {
  const __m64 zero = _mm_setzero_si64();
  for (int i = 0; i < 8; ++i) {
    const __m64 row = Load64(window + i * pitch);
    uint8_t* even = block + 2 * i * 16;
    // Pixels go to even columns of even lines and zeros everywhere else: pixel 3 of row 2 lands at
    // byte 64 + 6 = 70.
    Store64(even, _mm_unpacklo_pi8(row, zero));
    Store64(even + 8, _mm_unpackhi_pi8(row, zero));
    Store64(even + 16, zero);
    Store64(even + 24, zero);
  }
}

void SuperRes2xComposeInterpolated_MMX(uint8_t* quadrant, const uint8_t* right,
                                       const uint8_t* down, const uint8_t* diag, int32_t pitch) {
  const __m64 zero = _mm_setzero_si64();
  for (int i = 0; i < 4; ++i) {
    uint8_t* even = quadrant + 2 * i * 16;
    // The grid line keeps its pixels; the right phase goes between them.
    const __m64 r = _mm_unpacklo_pi8(zero, Load32(right + i * pitch));
    // OR works as insertion only while the gaps are zero, so the grid must be composed first and
    // each quadrant filled once.
    Store64(even, _mm_or_si64(Load64(even), r));
    const __m64 odd = _mm_unpacklo_pi8(Load32(down + i * pitch), Load32(diag + i * pitch));
    Store64(even + 16, _mm_or_si64(Load64(even + 16), odd));
  }
}
