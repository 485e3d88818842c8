// The one-output-per-window 8-bit horizontal kernels, shared by the SSE2, the
// SSSE3 and the AVX2 file; each file supplies how four outputs' lanes are
// joined, and how the walks of four and six taps filter eight outputs a step
// (EightInFours for 128-bit registers).
//
// Everything here sits in an unnamed namespace on purpose: each including
// file is compiled for its own instruction set, and internal linkage keeps the
// linker from merging, say, an SSSE3 build of a helper into the SSE2 path.
#include <emmintrin.h>
#ifdef __SSSE3__
#include <tmmintrin.h>
#endif

#include "resample/row_kernel_util.h"
#include "resample/row_kernels.h"

namespace {

// One output's taps: groups of 8 (a fixed count, or as many as the taps hold
// when kFixed8 < 0), then a group of 4 and a group of 2 as kRest says. Reads
// exactly the window's samples and the row's coefficients.
template <int kFixed8, int kRest, bool kAligned>
inline __m128i WindowDot(const uint8_t* p, const int16_t* c, int32_t taps) {
  const __m128i zero = _mm_setzero_si128();
  const int32_t groups = kFixed8 >= 0 ? kFixed8 : (taps - kRest) >> 3;
  __m128i acc = zero;
  for (int32_t g = 0; g < groups; ++g, p += 8, c += 8) {
    const __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    const __m128i k = kAligned ? _mm_load_si128(reinterpret_cast<const __m128i*>(c))
                               : _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(x, k));
  }
  if (kRest & 4) {
    const __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(KaLoad32(p))), zero);
    const __m128i k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(x, k));
    p += 4;
    c += 4;
  }
  if (kRest & 2) {
    const __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(KaLoad16(p))), zero);
    const __m128i k = _mm_cvtsi32_si128(int(KaLoad32(reinterpret_cast<const uint8_t*>(c))));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(x, k));
  }
  return acc;
}

// Four 32-bit sums to four bytes, as every 8-bit kernel rounds.
inline uint32_t FinishFour(__m128i sums) {
  __m128i s = _mm_packs_epi32(sums, sums);
  s = _mm_srai_epi16(_mm_adds_epi16(s, _mm_set1_epi16(64)), 7);
  return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(s, s)));
}

inline __m128i LoadCoefs(const int16_t* c) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
}

// Eight 32-bit sums to eight bytes.
inline __m128i FinishEight(__m128i lo, __m128i hi) {
  __m128i s = _mm_packs_epi32(lo, hi);
  s = _mm_srai_epi16(_mm_adds_epi16(s, _mm_set1_epi16(64)), 7);
  return _mm_packus_epi16(s, s);
}

// The sums of four six-tap windows loaded 8 bytes each, two to a register,
// with the two samples past each window masked to 0.
template <class Join, int kTaps>
inline __m128i FourWindows(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                           const uint8_t* p3, const int16_t* c, __m128i mask) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v01 =
      _mm_and_si128(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1))),
                    mask);
  const __m128i v23 =
      _mm_and_si128(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p2)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p3))),
                    mask);
  return Join::Four(_mm_madd_epi16(_mm_unpacklo_epi8(v01, zero), LoadCoefs(c)),
                    _mm_madd_epi16(_mm_unpackhi_epi8(v01, zero), LoadCoefs(c + kTaps)),
                    _mm_madd_epi16(_mm_unpacklo_epi8(v23, zero), LoadCoefs(c + 2 * kTaps)),
                    _mm_madd_epi16(_mm_unpackhi_epi8(v23, zero), LoadCoefs(c + 3 * kTaps)));
}

// Two four-sample windows, side by side in the low 8 bytes.
inline __m128i LoadWindows4x2(const uint8_t* a, const uint8_t* b) {
  return _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(KaLoad32(a))),
                            _mm_cvtsi32_si128(int(KaLoad32(b))));
}

// The step bodies of the walks that filter eight outputs at once, in 128-bit
// registers: two groups of four joined by Join::Four. Each returns the eight
// bytes; the walks below say what the loads may touch.
template <class Join>
struct EightInFours {
  // Six-tap windows loaded 8 bytes each, masked to their own samples.
  template <int kTaps>
  static __m128i SpanEight(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                           const uint8_t* p3, const uint8_t* p4, const uint8_t* p5,
                           const uint8_t* p6, const uint8_t* p7, const int16_t* c, __m128i mask) {
    return FinishEight(FourWindows<Join, kTaps>(p0, p1, p2, p3, c, mask),
                       FourWindows<Join, kTaps>(p4, p5, p6, p7, c + 4 * kTaps, mask));
  }
  // Four-tap windows: two outputs' windows share one register and their
  // eight coefficients lie side by side in the table, so one multiply-add
  // gives both outputs' pair sums and Join::Pairs adds them up.
  static __m128i FourTapsEight(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                               const uint8_t* p3, const uint8_t* p4, const uint8_t* p5,
                               const uint8_t* p6, const uint8_t* p7, const int16_t* c) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i v01 = LoadWindows4x2(p0, p1), v23 = LoadWindows4x2(p2, p3);
    const __m128i v45 = LoadWindows4x2(p4, p5), v67 = LoadWindows4x2(p6, p7);
    const __m128i lo = Join::Pairs(_mm_madd_epi16(_mm_unpacklo_epi8(v01, zero), LoadCoefs(c)),
                                   _mm_madd_epi16(_mm_unpacklo_epi8(v23, zero), LoadCoefs(c + 8)));
    const __m128i hi = Join::Pairs(_mm_madd_epi16(_mm_unpacklo_epi8(v45, zero), LoadCoefs(c + 16)),
                                   _mm_madd_epi16(_mm_unpacklo_epi8(v67, zero), LoadCoefs(c + 24)));
    return FinishEight(lo, hi);
  }
};

#ifdef __SSSE3__
// Lanes joined by horizontal adds: the SSSE3 family, and the AVX2 members'
// steps of four outputs.
struct JoinHadd : EightInFours<JoinHadd> {
  static constexpr bool kEight = true;  // see HFilter8Span
  static __m128i Four(__m128i a0, __m128i a1, __m128i a2, __m128i a3) {
    return _mm_hadd_epi32(_mm_hadd_epi32(a0, a1), _mm_hadd_epi32(a2, a3));
  }
  static __m128i Pairs(__m128i m01, __m128i m23) { return _mm_hadd_epi32(m01, m23); }
};
#endif

// Where the last window ends, or null when some window steps back. Every
// window lies in the row, so with windows that never step back nothing up to
// the end of the last one is outside it.
inline const uint8_t* LastWindowEnd(int32_t dst_width, int32_t taps, const int16_t* window_steps,
                                    const uint8_t* row) {
  const __m128i ones = _mm_set1_epi16(1);
  __m128i total = _mm_setzero_si128(), least = _mm_setzero_si128();
  int32_t x = 0;
  for (; x + 8 <= dst_width; x += 8) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window_steps + x));
    total = _mm_add_epi32(total, _mm_madd_epi16(s, ones));
    least = _mm_min_epi16(least, s);
  }
  total = _mm_add_epi32(total, _mm_srli_si128(total, 8));
  total = _mm_add_epi32(total, _mm_srli_si128(total, 4));
  int32_t sum = _mm_cvtsi128_si32(total);
  bool back = _mm_movemask_epi8(_mm_cmplt_epi16(least, _mm_setzero_si128())) != 0;
  for (; x < dst_width; ++x) {
    sum += window_steps[x];
    back |= window_steps[x] < 0;
  }
  return back ? nullptr : row + sum + taps;
}

// Six-tap windows loaded whole, 8 bytes each and two to a register, with the
// two samples past each window masked to 0 so that the coefficients of the
// next output, loaded along with the window's own, multiply nothing. This
// reads past a window and past an output's coefficients, so it covers the
// outputs while both stay inside the row and the table, and leaves the rest
// to the exact loads. Returns how many outputs it wrote; *p_io is the window
// pointer after them.
template <class Join, int kTaps>
int32_t HFilter8Span(int32_t dst_width, const int16_t* coefs, const int16_t* window_steps,
                     const uint8_t* row, uint8_t* dst, const uint8_t** p_io) {
  constexpr int kSpan = 8;
  static_assert(kTaps < kSpan && kSpan - kTaps <= kTaps,
                "the over-read stays within the next output's row");
  const uint8_t* end = LastWindowEnd(dst_width, kTaps, window_steps, row);
  if (!end) return 0;
  const __m128i zero = _mm_setzero_si128();
  // Bytes 0..kTaps-1 of each 8-byte half.
  const __m128i mask = _mm_srli_epi64(_mm_cmpeq_epi8(zero, zero), 64 - 8 * kTaps);
  const uint8_t* p = *p_io;
  // Pointers rather than indices keep the loops within the few registers of
  // a 32-bit build.
  const int16_t* ws = window_steps;
  const int16_t* c = coefs;
  uint8_t* d = dst;
  // Eight outputs a step share one rounding; output x + 7 reads coefficients
  // up to (x + 7) x kTaps + kSpan, inside the table while x + 9 <= dst_width.
  // Only for joins that leave registers to spare (Join::kEight): the
  // shuffle join of eight windows spills and measured slower than four.
  const int16_t* const ws_end8 =
      window_steps + (Join::kEight && dst_width >= 9 ? (dst_width - 1) / 8 * 8 : 0);
  for (; ws != ws_end8; ws += 8, c += 8 * kTaps, d += 8) {
    const uint8_t* p0 = p + ws[0];
    const uint8_t* p1 = p0 + ws[1];
    const uint8_t* p2 = p1 + ws[2];
    const uint8_t* p3 = p2 + ws[3];
    const uint8_t* p4 = p3 + ws[4];
    const uint8_t* p5 = p4 + ws[5];
    const uint8_t* p6 = p5 + ws[6];
    const uint8_t* p7 = p6 + ws[7];
    if (p7 + kSpan > end) break;
    p = p7;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d),
                     Join::template SpanEight<kTaps>(p0, p1, p2, p3, p4, p5, p6, p7, c, mask));
  }
  // Then four: output x + 3 reads up to (x + 3) x kTaps + kSpan, inside the
  // table while x + 5 <= dst_width.
  const int16_t* const ws_end = window_steps + (dst_width >= 5 ? (dst_width - 1) / 4 * 4 : 0);
  for (; ws < ws_end; ws += 4, c += 4 * kTaps, d += 4) {
    const uint8_t* p0 = p + ws[0];
    const uint8_t* p1 = p0 + ws[1];
    const uint8_t* p2 = p1 + ws[2];
    const uint8_t* p3 = p2 + ws[3];
    if (p3 + kSpan > end) break;
    p = p3;
    KaStore32(d, FinishFour(FourWindows<Join, kTaps>(p0, p1, p2, p3, c, mask)));
  }
  const int32_t x = int32_t(ws - window_steps);
  *p_io = p;
  return x;
}

// Six taps are the one count whose windows the 8-byte loads serve (eight fit
// exactly, and 16-byte loads of longer windows measured slower than the exact
// ones). The others start at output 0.
template <class Join, int kTaps>
inline int32_t HFilter8Prefix(int32_t dst_width, const int16_t* coefs, const int16_t* window_steps,
                              const uint8_t* row, uint8_t* dst, const uint8_t** p) {
  if constexpr (kTaps == 6)
    return HFilter8Span<Join, kTaps>(dst_width, coefs, window_steps, row, dst, p);
  return 0;
}

// Outputs go four at a time so that one join and one rounding serve four
// windows; the sums are those of one output at a time.
template <class Join, int kFixed8, int kRest, bool kAligned>
void HFilter8(int32_t dst_width, int32_t taps, const int16_t* coefs, const int16_t* window_steps,
              const uint8_t* row, uint8_t* dst) {
  const __m128i zero = _mm_setzero_si128();
  const uint8_t* p = row;
  int32_t x = kFixed8 >= 0 ? HFilter8Prefix<Join, kFixed8 * 8 + kRest>(dst_width, coefs,
                                                                       window_steps, row, dst, &p)
                           : 0;
  for (; x + 4 <= dst_width; x += 4) {
    // Written out so the four sums stay in registers.
    const int16_t* c = coefs + x * taps;
    const uint8_t* p0 = p + window_steps[x];
    const uint8_t* p1 = p0 + window_steps[x + 1];
    const uint8_t* p2 = p1 + window_steps[x + 2];
    const uint8_t* p3 = p2 + window_steps[x + 3];
    p = p3;
    const __m128i a0 = WindowDot<kFixed8, kRest, kAligned>(p0, c, taps);
    const __m128i a1 = WindowDot<kFixed8, kRest, kAligned>(p1, c + taps, taps);
    const __m128i a2 = WindowDot<kFixed8, kRest, kAligned>(p2, c + 2 * taps, taps);
    const __m128i a3 = WindowDot<kFixed8, kRest, kAligned>(p3, c + 3 * taps, taps);
    KaStore32(dst + x, FinishFour(Join::Four(a0, a1, a2, a3)));
  }
  for (; x < dst_width; ++x) {
    p += window_steps[x];
    const __m128i a = WindowDot<kFixed8, kRest, kAligned>(p, coefs + x * taps, taps);
    dst[x] = uint8_t(FinishFour(Join::Four(a, zero, zero, zero)));
  }
}

// Four-tap windows, eight outputs a step (Join::FourTapsEight). Each window
// reads exactly its four samples and each step exactly its outputs'
// coefficients; the last outputs go one at a time.
template <class Join>
void HFilter8FourTaps(int32_t dst_width, const int16_t* coefs, const int16_t* window_steps,
                      const uint8_t* row, uint8_t* dst) {
  const __m128i zero = _mm_setzero_si128();
  const uint8_t* p = row;
  const int16_t* ws = window_steps;
  const int16_t* c = coefs;
  uint8_t* d = dst;
  const int16_t* const ws_end8 = window_steps + dst_width / 8 * 8;
  for (; ws != ws_end8; ws += 8, c += 32, d += 8) {
    const uint8_t* p0 = p + ws[0];
    const uint8_t* p1 = p0 + ws[1];
    const uint8_t* p2 = p1 + ws[2];
    const uint8_t* p3 = p2 + ws[3];
    const uint8_t* p4 = p3 + ws[4];
    const uint8_t* p5 = p4 + ws[5];
    const uint8_t* p6 = p5 + ws[6];
    const uint8_t* p7 = p6 + ws[7];
    p = p7;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d),
                     Join::FourTapsEight(p0, p1, p2, p3, p4, p5, p6, p7, c));
  }
  for (int32_t x = int32_t(ws - window_steps); x < dst_width; ++x) {
    p += window_steps[x];
    const __m128i a = WindowDot<0, 4, false>(p, coefs + x * 4, 4);
    dst[x] = uint8_t(FinishFour(Join::Four(a, zero, zero, zero)));
  }
}

}  // namespace

// Defines the eleven members of a family.
#define KA_RESAMPLER_HFILTER8_FAMILY(ISA, JOIN, ALIGNED_T8)                           \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_T2) {                               \
    HFilter8<JOIN, 0, 2, false>(dst_width, taps, coefs, window_steps, row, dst);      \
  }                                                                                   \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_T4) {                               \
    (void)taps;                                                                       \
    HFilter8FourTaps<JOIN>(dst_width, coefs, window_steps, row, dst);                 \
  }                                                                                   \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_T6) {                               \
    HFilter8<JOIN, 0, 6, false>(dst_width, taps, coefs, window_steps, row, dst);      \
  }                                                                                   \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_T8) {                               \
    HFilter8<JOIN, 1, 0, ALIGNED_T8>(dst_width, taps, coefs, window_steps, row, dst); \
  }                                                                                   \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_T10) {                              \
    HFilter8<JOIN, 1, 2, false>(dst_width, taps, coefs, window_steps, row, dst);      \
  }                                                                                   \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_T12) {                              \
    HFilter8<JOIN, 1, 4, false>(dst_width, taps, coefs, window_steps, row, dst);      \
  }                                                                                   \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_T14) {                              \
    HFilter8<JOIN, 1, 6, false>(dst_width, taps, coefs, window_steps, row, dst);      \
  }                                                                                   \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_N8) {                               \
    HFilter8<JOIN, -1, 0, true>(dst_width, taps, coefs, window_steps, row, dst);      \
  }                                                                                   \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_N8r2) {                             \
    HFilter8<JOIN, -1, 2, false>(dst_width, taps, coefs, window_steps, row, dst);     \
  }                                                                                   \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_N8r4) {                             \
    HFilter8<JOIN, -1, 4, false>(dst_width, taps, coefs, window_steps, row, dst);     \
  }                                                                                   \
  KA_RESAMPLER_HFILTER(Resampler_HFilter8_##ISA##_N8r6) {                             \
    HFilter8<JOIN, -1, 6, false>(dst_width, taps, coefs, window_steps, row, dst);     \
  }
