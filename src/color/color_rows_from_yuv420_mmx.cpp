// MMX rows from planar 4:2:0 lines: eight pixels (eight luma, four Cb and
// four Cr samples) per step, the last width mod 8 pixels by the portable
// kernel of the same slot, so both paths write exactly the same pixels.
#include "color/color_kernels.h"
#include "color/color_mmx.h"
#include "color/color_row_tail.h"

using namespace kacolor;

namespace {

// The tails: the last width mod 8 pixels of each slot, by its portable kernel.
#define KACOLOR_TAIL(name, lines, bytes, portable)        \
  void name(const KaColorRowContext* rc, int done) {      \
    FinishWithPortable<lines, bytes>(rc, done, portable); \
  }
// Each row passes as done the pixels its groups covered, a multiple of 8, so done / 2 is a whole
// number of chroma samples. At width 21, done is 16 and the portable kernel gets a context 5 wide:
// it converts two pairs, pixels 16 to 19, and leaves pixel 20 alone. The bytes argument must match
// the slot's destination pixel size, or the tail lands in the wrong place.
KACOLOR_TAIL(KaColor_Yuv420ToYuy2Tail, Lines::kPacked, 2, KaColor_Yuv420ToYuy2Row)
KACOLOR_TAIL(KaColor_Yuv420ToUyvyTail, Lines::kPacked, 2, KaColor_Yuv420ToUyvyRow)
KACOLOR_TAIL(KaColor_InterleaveChromaTail, Lines::kInterleave, 1, KaColor_InterleaveChromaRow)
KACOLOR_TAIL(KaColor_DeinterleaveChromaTail, Lines::kDeinterleave, 1, KaColor_DeinterleaveChromaRow)
KACOLOR_TAIL(KaColor_Yuv420ToRgb32Tail, Lines::kPacked, 4, KaColor_Yuv420ToRgb32Row)
KACOLOR_TAIL(KaColor_Yuv420ToArgb32Tail, Lines::kPacked, 4, KaColor_Yuv420ToArgb32Row)
KACOLOR_TAIL(KaColor_Yuv420ToRgb24Tail, Lines::kPacked, 3, KaColor_Yuv420ToRgb24Row)
KACOLOR_TAIL(KaColor_Yuv420ToRgb555Tail, Lines::kPacked, 2, KaColor_Yuv420ToRgb555Row)
KACOLOR_TAIL(KaColor_Yuv420ToRgb565Tail, Lines::kPacked, 2, KaColor_Yuv420ToRgb565Row)
#undef KACOLOR_TAIL

struct Rgb8 {
  __m64 b, g, r;  // eight clamped components each
};

// The portable fixed-point arithmetic on 16-bit lanes: the >> 16 products
// are high halves of 16 x 16 products, clamping is the signed-to-unsigned
// saturating pack, and green folds the luma in before its shift by 2.
inline Rgb8 Convert8(const ColorCoefficients& k, const uint8_t* y, const uint8_t* cb,
                     const uint8_t* cr) {
  const __m64 zero = _mm_setzero_si64();
  // ConvertPair reads lane 0 of a coefficient while the lanes here serve different pixels, so the
  // four lanes must hold the same value for both to agree.
  const __m64 offset = Load64(k.lumaOffset), gain = Load64(k.lumaGain);
  const __m64 c128 = _mm_set1_pi16(128);
  const __m64 yv = Load64(y);
  // Pixels 0 to 3; yhi takes 4 to 7. Scaling by 8 before the high-half multiply keeps three more
  // bits of precision and still fits a signed lane. As in ConvertPair the result is luma negated,
  // which is why it is subtracted below.
  const __m64 ylo =
      _mm_mulhi_pi16(_mm_slli_pi16(_mm_sub_pi16(_mm_unpacklo_pi8(yv, zero), offset), 3), gain);
  const __m64 yhi =
      _mm_mulhi_pi16(_mm_slli_pi16(_mm_sub_pi16(_mm_unpackhi_pi8(yv, zero), offset), 3), gain);
  // Centred chroma times 8 spans -1024 to 1016, so the signed multiply sees no overflow.
  const __m64 u = _mm_slli_pi16(_mm_sub_pi16(_mm_unpacklo_pi8(Load32(cb), zero), c128), 3);
  const __m64 v = _mm_slli_pi16(_mm_sub_pi16(_mm_unpacklo_pi8(Load32(cr), zero), c128), 3);
  const __m64 rc = _mm_mulhi_pi16(v, Load64(k.crToR));
  const __m64 bc = _mm_mulhi_pi16(u, Load64(k.cbToB));
  const __m64 g1 = _mm_mulhi_pi16(v, Load64(k.crToG));
  const __m64 g2 = _mm_mulhi_pi16(u, Load64(k.cbToG));
  // Left at four times the scale of the other terms until luma has been folded in.
  const __m64 gc = _mm_sub_pi16(g1, g2);
  // Each chroma term serves two neighbouring pixels.
  const __m64 rlo = _mm_unpacklo_pi16(rc, rc), rhi = _mm_unpackhi_pi16(rc, rc);
  const __m64 blo = _mm_unpacklo_pi16(bc, bc), bhi = _mm_unpackhi_pi16(bc, bc);
  const __m64 glo = _mm_unpacklo_pi16(gc, gc), ghi = _mm_unpackhi_pi16(gc, gc);
  Rgb8 out;
  out.r = _mm_packs_pu16(_mm_sub_pi16(rlo, ylo), _mm_sub_pi16(rhi, yhi));
  out.b = _mm_packs_pu16(_mm_sub_pi16(blo, ylo), _mm_sub_pi16(bhi, yhi));
  // Luma is multiplied by 4 to meet the green term's scale. With a chroma term of 7 and luma of
  // -100, (7 + 400) >> 2 is 101, the same as the portable (7 >> 2) + 100.
  out.g = _mm_packs_pu16(_mm_srai_pi16(_mm_sub_pi16(glo, _mm_slli_pi16(ylo, 2)), 2),
                         _mm_srai_pi16(_mm_sub_pi16(ghi, _mm_slli_pi16(yhi, 2)), 2));
  return out;
}

// Eight pixels as B, G, R, fourth byte: 32 bytes at d.
inline void StoreBgra(uint8_t* d, const Rgb8& c, __m64 fourth) {
  // Bytes pair up as b0 g0 b1 g1 and r0 f0 r1 f1; interleaving those as 16-bit units yields b0 g0
  // r0 f0, two pixels per store.
  const __m64 bglo = _mm_unpacklo_pi8(c.b, c.g), bghi = _mm_unpackhi_pi8(c.b, c.g);
  const __m64 ralo = _mm_unpacklo_pi8(c.r, fourth), rahi = _mm_unpackhi_pi8(c.r, fourth);
  Store64(d, _mm_unpacklo_pi16(bglo, ralo));
  Store64(d + 8, _mm_unpackhi_pi16(bglo, ralo));
  Store64(d + 16, _mm_unpacklo_pi16(bghi, rahi));
  Store64(d + 24, _mm_unpackhi_pi16(bghi, rahi));
}

// Converts whole groups of eight and nothing else, so the caller must run the matching tail from
// the same group count. Below width 8 the loop does nothing and the tail does the whole row. The
// store callback must write exactly 8 * bytesPerPixel bytes.
template <class Store>
inline void YuvToRgbGroups(const KaColorRowContext* rc, int bytesPerPixel, Store store) {
  const int groups = rc->width >> 3;
  for (int i = 0; i < groups; ++i)
    store(rc->dst[0] + 8 * i * bytesPerPixel,
          Convert8(*rc->coef, rc->src[0] + 8 * i, rc->src[1] + 4 * i, rc->src[2] + 4 * i));
}

// 16-bit pixels of eight components each reduced with byte saturation.
inline void Store16BitPixels(uint8_t* d, const Rgb8& c, int greenBits) {
  const __m64 zero = _mm_setzero_si64();
  // Adds half a step before the low bits are dropped, like Reduce. Saturation matters at the top:
  // 252 + 4 stops at 255 and gives 31, where a wrapping add would give 0.
  const __m64 b = _mm_adds_pu8(c.b, _mm_set1_pi8(4));
  const __m64 r = _mm_adds_pu8(c.r, _mm_set1_pi8(4));
  const __m64 g = _mm_adds_pu8(c.g, _mm_set1_pi8(greenBits == 6 ? 2 : 4));
  const int rShift = greenBits == 6 ? 11 : 10;
  // Components are widened to 16-bit lanes before shifting, since byte lanes could not hold the
  // packed word. White becomes 0x7FFF with five green bits and 0xFFFF with six.
  for (int half = 0; half < 2; ++half) {
    const __m64 bw = _mm_srli_pi16(half ? _mm_unpackhi_pi8(b, zero) : _mm_unpacklo_pi8(b, zero), 3);
    const __m64 gw =
        _mm_srli_pi16(half ? _mm_unpackhi_pi8(g, zero) : _mm_unpacklo_pi8(g, zero), 8 - greenBits);
    const __m64 rw = _mm_srli_pi16(half ? _mm_unpackhi_pi8(r, zero) : _mm_unpacklo_pi8(r, zero), 3);
    const __m64 w = _mm_or_si64(_mm_or_si64(_mm_slli_pi16(rw, rShift), _mm_slli_pi16(gw, 5)), bw);
    Store64(d + 8 * half, w);
  }
}

}  // namespace

// MMX registers share state with the x87 stack and no row here clears it, so call this after the
// last MMX row and before any x87 floating point.
void KaColor_Emms() { _mm_empty(); }

void KaColor_Yuv420ToYuy2Row_MMX(const KaColorRowContext* rc) {
  const int groups = rc->width >> 3;
  for (int i = 0; i < groups; ++i) {
    const __m64 y = Load64(rc->src[0] + 8 * i);
    // Gives Cb0 Cr0 Cb1 Cr1 and so on, so interleaving with luma yields Y0 Cb0 Y1 Cr0.
    const __m64 c = _mm_unpacklo_pi8(Load32(rc->src[1] + 4 * i), Load32(rc->src[2] + 4 * i));
    Store64(rc->dst[0] + 16 * i, _mm_unpacklo_pi8(y, c));
    Store64(rc->dst[0] + 16 * i + 8, _mm_unpackhi_pi8(y, c));
  }
  KaColor_Yuv420ToYuy2Tail(rc, groups * 8);
}

void KaColor_Yuv420ToUyvyRow_MMX(const KaColorRowContext* rc) {
  const int groups = rc->width >> 3;
  for (int i = 0; i < groups; ++i) {
    const __m64 y = Load64(rc->src[0] + 8 * i);
    const __m64 c = _mm_unpacklo_pi8(Load32(rc->src[1] + 4 * i), Load32(rc->src[2] + 4 * i));
    // Swapping the operands puts chroma first: Cb0 Y0 Cr0 Y1.
    Store64(rc->dst[0] + 16 * i, _mm_unpacklo_pi8(c, y));
    Store64(rc->dst[0] + 16 * i + 8, _mm_unpackhi_pi8(c, y));
  }
  KaColor_Yuv420ToUyvyTail(rc, groups * 8);
}

void KaColor_InterleaveChromaRow_MMX(const KaColorRowContext* rc) {
  const int groups = rc->width >> 3;
  const uint8_t *cb = rc->src[1], *cr = rc->src[2];
  uint8_t* d = rc->dst[1];
  int i = 0;
  for (; i + 2 <= groups; i += 2) {  // two groups of eight per pass
    const __m64 u = Load64(cb + 4 * i), v = Load64(cr + 4 * i);
    Store64(d + 8 * i, _mm_unpacklo_pi8(u, v));
    Store64(d + 8 * i + 8, _mm_unpackhi_pi8(u, v));
  }
  // An odd group remains, as at width 24 where i stops at 2. The 4-byte loads keep the reads
  // within that group's chroma samples.
  if (i < groups) Store64(d + 8 * i, _mm_unpacklo_pi8(Load32(cb + 4 * i), Load32(cr + 4 * i)));
  KaColor_InterleaveChromaTail(rc, groups * 8);
}

void KaColor_DeinterleaveChromaRow_MMX(const KaColorRowContext* rc) {
  const int groups = rc->width >> 3;
  const __m64 low = _mm_set1_pi16(0x00FF), zero = _mm_setzero_si64();
  const uint8_t* s = rc->src[1];
  uint8_t *cb = rc->dst[1], *cr = rc->dst[2];
  int i = 0;
  for (; i + 2 <= groups; i += 2) {  // two groups of eight per pass
    const __m64 p = Load64(s + 8 * i), q = Load64(s + 8 * i + 8);
    // The pack saturates signed lanes, so the other sample must be masked or shifted out first, or
    // the result would clamp to 0 or 255.
    Store64(cb + 4 * i, _mm_packs_pu16(_mm_and_si64(p, low), _mm_and_si64(q, low)));
    Store64(cr + 4 * i, _mm_packs_pu16(_mm_srli_pi16(p, 8), _mm_srli_pi16(q, 8)));
  }
  if (i < groups) {
    const __m64 p = Load64(s + 8 * i);
    // Four samples per plane remain, so a 4-byte store avoids writing past the group.
    Store32(cb + 4 * i, _mm_packs_pu16(_mm_and_si64(p, low), zero));
    Store32(cr + 4 * i, _mm_packs_pu16(_mm_srli_pi16(p, 8), zero));
  }
  KaColor_DeinterleaveChromaTail(rc, groups * 8);
}

void KaColor_Yuv420ToRgb32Row_MMX(const KaColorRowContext* rc) {
  YuvToRgbGroups(rc, 4, [](uint8_t* d, const Rgb8& c) { StoreBgra(d, c, _mm_setzero_si64()); });
  KaColor_Yuv420ToRgb32Tail(rc, (rc->width >> 3) * 8);
}

void KaColor_Yuv420ToArgb32Row_MMX(const KaColorRowContext* rc) {
  // StoreBgra gives pixels 0 to 3 bytes 0 to 3 of this value, while the portable tail uses the low
  // byte alone. rc->alpha must therefore repeat one byte four times, as in 0x80808080, for a
  // uniform row.
  const __m64 alpha = _mm_set1_pi32(static_cast<int>(rc->alpha));
  YuvToRgbGroups(rc, 4, [alpha](uint8_t* d, const Rgb8& c) { StoreBgra(d, c, alpha); });
  KaColor_Yuv420ToArgb32Tail(rc, (rc->width >> 3) * 8);
}

void KaColor_Yuv420ToRgb24Row_MMX(const KaColorRowContext* rc) {
  YuvToRgbGroups(rc, 3, [](uint8_t* d, const Rgb8& c) {
    // Pack through a staging buffer: MMX has no byte shuffle for 3-byte pixels.
    alignas(8) uint8_t bgra[32];
    StoreBgra(bgra, c, _mm_setzero_si64());
    // Copies 24 of the 32 staged bytes, so nothing beyond the eight pixels is touched.
    for (int px = 0; px < 8; ++px) memcpy(d + 3 * px, bgra + 4 * px, 3);
  });
  KaColor_Yuv420ToRgb24Tail(rc, (rc->width >> 3) * 8);
}

void KaColor_Yuv420ToRgb555Row_MMX(const KaColorRowContext* rc) {
  YuvToRgbGroups(rc, 2, [](uint8_t* d, const Rgb8& c) { Store16BitPixels(d, c, 5); });
  KaColor_Yuv420ToRgb555Tail(rc, (rc->width >> 3) * 8);
}

void KaColor_Yuv420ToRgb565Row_MMX(const KaColorRowContext* rc) {
  YuvToRgbGroups(rc, 2, [](uint8_t* d, const Rgb8& c) { Store16BitPixels(d, c, 6); });
  KaColor_Yuv420ToRgb565Tail(rc, (rc->width >> 3) * 8);
}
