// Integer SSE kernels on MMX registers (sum of absolute differences, byte
// average): the search costs, the direction costs, the band blend and the
// sharpening filters. Widths that do not fill a register end with the
// portable formula, so every width gives the portable bytes.
#include <cstddef>
#include <xmmintrin.h>

#include <cstring>

#include "platform/simd/mmx_memory.h"
#include "superres/superres_fade_mmx.h"
#include "superres/superres_dsp.h"

using kasimd::Load32;
using kasimd::Load64;
using kasimd::Store32;
using kasimd::Store64;

namespace {

inline int32_t Sad8(const uint8_t* a, const uint8_t* b) {
  return _mm_cvtsi64_si32(_mm_sad_pu8(Load64(a), Load64(b)));
}
// Six bytes into the low six of a register, the top two zero: the direction
// costs read six columns, and the seventh and eighth may lie beyond the plane.
inline __m64 Load48(const uint8_t* p) {
  uint16_t tail;
  std::memcpy(&tail, p + 4, 2);
  return _mm_insert_pi16(Load32(p), tail, 2);
}
// |a - b| over six bytes.
inline int32_t Sad6(const uint8_t* a, const uint8_t* b) {
  return _mm_cvtsi64_si32(_mm_sad_pu8(Load48(a), Load48(b)));
}

// Sum of squared differences of four bytes, as two 32-bit halves.
inline __m64 Ssd4(const uint8_t* a, const uint8_t* b) {
  const __m64 zero = _mm_setzero_si64();
  const __m64 d =
      _mm_sub_pi16(_mm_unpacklo_pi8(Load32(a), zero), _mm_unpacklo_pi8(Load32(b), zero));
  return _mm_madd_pi16(d, d);
}

inline int32_t Halves(__m64 v) {
  return _mm_cvtsi64_si32(v) + _mm_cvtsi64_si32(_mm_srli_si64(v, 32));
}

// The 9-tap sharpening sum of four words at s (taps step bytes apart).
inline __m64 Sharpen4(const uint8_t* s, ptrdiff_t step, __m64 rounding) {
  const __m64 zero = _mm_setzero_si64();
  auto at = [&](int k) { return _mm_unpacklo_pi8(Load32(s + k * step), zero); };
  __m64 v = _mm_mullo_pi16(at(0), _mm_set1_pi16(58));
  v = _mm_add_pi16(v, _mm_mullo_pi16(_mm_add_pi16(at(-1), at(1)), _mm_set1_pi16(9)));
  v = _mm_add_pi16(v, _mm_mullo_pi16(_mm_add_pi16(at(-3), at(3)), _mm_set1_pi16(7)));
  v = _mm_add_pi16(v, rounding);
  v = _mm_sub_pi16(v, _mm_mullo_pi16(_mm_add_pi16(at(-2), at(2)), _mm_set1_pi16(8)));
  v = _mm_sub_pi16(v, _mm_mullo_pi16(_mm_add_pi16(at(-4), at(4)), _mm_set1_pi16(5)));
  v = _mm_srai_pi16(v, 6);
  return _mm_packs_pu16(v, v);
}

// One line of the vertical or horizontal filter: whole groups of four with
// SIMD, the rest with the portable kernel on a one-line slice.
inline void SharpenLine(const uint8_t* s, uint8_t* d, ptrdiff_t step, int32_t width,
                        int32_t rounding) {
  const __m64 r = _mm_set1_pi16(short(rounding));
  int32_t x = 0;
  for (; x + 4 <= width; x += 4) Store32(d + x, Sharpen4(s + x, step, r));
  for (; x < width; ++x) {
    const uint8_t* p = s + x;
    int32_t v = -5 * p[-4 * step] + 7 * p[-3 * step] - 8 * p[-2 * step] + 9 * p[-step] +
                58 * p[0] + 9 * p[step] - 8 * p[2 * step] + 7 * p[3 * step] - 5 * p[4 * step] +
                rounding;
    v >>= 6;
    d[x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

}  // namespace

void SuperRes2xSad3_SSE(const uint8_t* c0, const uint8_t* c1, const uint8_t* c2,
                        const uint8_t* ref, int32_t pitch, int32_t out[3]) {
  __m64 s0 = _mm_setzero_si64(), s1 = s0, s2 = s0;
  for (int y = 0; y < 8; ++y) {
    const __m64 r = Load64(ref + y * pitch);
    s0 = _mm_add_pi32(s0, _mm_sad_pu8(Load64(c0 + y * pitch), r));
    s1 = _mm_add_pi32(s1, _mm_sad_pu8(Load64(c1 + y * pitch), r));
    s2 = _mm_add_pi32(s2, _mm_sad_pu8(Load64(c2 + y * pitch), r));
  }
  out[0] = _mm_cvtsi64_si32(s0);
  out[1] = _mm_cvtsi64_si32(s1);
  out[2] = _mm_cvtsi64_si32(s2);
}

void SuperRes2xSadQuad_SSE(const uint8_t* a, const uint8_t* b, int32_t pitch, int32_t out[4]) {
  // Two lines' halves side by side in one register: one SAD covers 2 x 4 pixels.
  __m64 q[4] = {_mm_setzero_si64(), _mm_setzero_si64(), _mm_setzero_si64(), _mm_setzero_si64()};
  for (int y = 0; y < 8; y += 2) {
    const __m64 a0 = Load64(a + y * pitch), a1 = Load64(a + (y + 1) * pitch);
    const __m64 b0 = Load64(b + y * pitch), b1 = Load64(b + (y + 1) * pitch);
    const int half = (y >> 2) * 2;
    q[half] =
        _mm_add_pi32(q[half], _mm_sad_pu8(_mm_unpacklo_pi32(a0, a1), _mm_unpacklo_pi32(b0, b1)));
    q[half + 1] = _mm_add_pi32(q[half + 1],
                               _mm_sad_pu8(_mm_unpackhi_pi32(a0, a1), _mm_unpackhi_pi32(b0, b1)));
  }
  for (int i = 0; i < 4; ++i) out[i] = _mm_cvtsi64_si32(q[i]);
}

int32_t SuperRes2xSsd4x4_SSE(const uint8_t* a, const uint8_t* b, int32_t pitch) {
  __m64 sum = _mm_setzero_si64();
  for (int y = 0; y < 4; ++y) sum = _mm_add_pi32(sum, Ssd4(a + y * pitch, b + y * pitch));
  return Halves(sum);
}

void SuperRes2xQuadVariance_SSE(const uint8_t* a, int32_t pitch, int32_t out[4]) {
  const __m64 zero = _mm_setzero_si64();
  for (int q = 0; q < 4; ++q) {
    const uint8_t* p = a + 4 * (q >> 1) * pitch + 4 * (q & 1);
    int32_t sum = 0;
    for (int y = 0; y < 4; ++y) sum += _mm_cvtsi64_si32(_mm_sad_pu8(Load32(p + y * pitch), zero));
    const __m64 mean = _mm_set1_pi16(short((sum + 7) >> 4));
    __m64 var = zero;
    for (int y = 0; y < 4; ++y) {
      const __m64 d = _mm_sub_pi16(_mm_unpacklo_pi8(Load32(p + y * pitch), zero), mean);
      var = _mm_add_pi32(var, _mm_madd_pi16(d, d));
    }
    out[q] = Halves(var);
  }
}

int32_t SuperRes2xDirCostH_SSE(const uint8_t* s, int32_t pitch, int32_t k) {
  int32_t sum = 0;
  for (int y = 0; y < 6; ++y) sum += Sad6(s + (y - 1) * pitch - 1 + k, s + y * pitch - 1 - k);
  return sum;
}

int32_t SuperRes2xDirCostV_SSE(const uint8_t* s, int32_t pitch, int32_t offset) {
  int32_t sum = 0;
  for (int y = -1; y < 5; ++y) {
    const uint8_t* p = s + y * pitch - 1;
    sum += Sad6(p - offset, p + 1 + offset);
  }
  return sum;
}

void SuperRes2xBlendBand_SSE(uint8_t* plane, const uint8_t* band, int32_t stride, int32_t width) {
  static const int32_t kOld[8] = {7, 6, 5, 4, 4, 3, 2, 1};
  for (int y = 0; y < 8; ++y) {
    uint8_t* d = plane + y * stride;
    const uint8_t* s = band + y * stride;
    const int32_t wo = kOld[y], wn = 8 - wo;
    const __m64 mo = _mm_set1_pi16(short(wo)), mn = _mm_set1_pi16(short(wn));
    int32_t x = 0;
    if (y == 3 || y == 4) {
      // The middle lines take the mean rounded up: the byte average.
      for (; x + 8 <= width; x += 8) Store64(d + x, _mm_avg_pu8(Load64(d + x), Load64(s + x)));
      for (; x < width; ++x) d[x] = uint8_t((d[x] + s[x] + 1) >> 1);
      continue;
    }
    for (; x + 8 <= width; x += 8)
      Store64(d + x, superres_simd::Fade8(Load64(d + x), Load64(s + x), mo, mo, mn, mn));
    for (; x < width; ++x) d[x] = uint8_t((wo * d[x] + wn * s[x] + 3) >> 3);
  }
  for (int y = 8; y < 16; ++y) std::memcpy(plane + y * stride, band + y * stride, size_t(width));
}

void SuperRes2xSharpenV_SSE(const uint8_t* src, uint8_t* dst, int32_t stride, int32_t width,
                            int32_t lines) {
  for (int32_t y = 0; y < lines; ++y)
    SharpenLine(src + y * stride, dst + y * stride, stride, width, 32);
}

void SuperRes2xSharpenH_SSE(uint8_t* src, uint8_t* dst, int32_t srcStride, int32_t dstStride,
                            int32_t width, int32_t lines) {
  if (width <= 0) return;
  for (int32_t y = 0; y < lines; ++y) {
    uint8_t* s = src + ptrdiff_t(y) * srcStride;
    std::memset(s - 4, s[0], 4);
    std::memset(s + width, s[width - 1], 4);
    SharpenLine(s, dst + ptrdiff_t(y) * dstStride, 1, width, 31);
  }
}
