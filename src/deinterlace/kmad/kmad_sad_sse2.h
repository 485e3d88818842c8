// SSE2 sums of absolute differences and activities on the motion pass's
// windows, as inline functions: the SSE2 kernel slots wrap them, and the
// motion pass's SSE2 build calls them directly so that the compiler can keep
// the block pointers in registers across a search. Include only from files
// built with SSE2 enabled.
#pragma once
#include <emmintrin.h>
#include <stdint.h>

namespace kmad_sse2 {

inline __m128i Load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// Eight bytes from each of two places in one register: a 'YV12' chroma row of
// both planes, or two pieces of one row.
inline __m128i Load8x2(const uint8_t* lo, const uint8_t* hi) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lo)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(hi)));
}
// Adds the two 64-bit halves PSADBW leaves.
inline int Sum(__m128i s) { return _mm_cvtsi128_si32(_mm_add_epi32(s, _mm_srli_si128(s, 8))); }

inline __m128i Sad(__m128i a, __m128i b) { return _mm_sad_epu8(a, b); }

inline int LumaRowSad(const uint8_t* a, const uint8_t* b) { return Sum(Sad(Load16(a), Load16(b))); }

// Four rows of a 16 x 8 window, summed in one register.
inline __m128i LumaSad4(const uint8_t* a, intptr_t as, const uint8_t* b, intptr_t bs) {
  const __m128i s01 = _mm_add_epi32(Sad(Load16(a), Load16(b)), Sad(Load16(a + as), Load16(b + bs)));
  const __m128i s23 = _mm_add_epi32(Sad(Load16(a + 2 * as), Load16(b + 2 * bs)),
                                    Sad(Load16(a + 3 * as), Load16(b + 3 * bs)));
  return _mm_add_epi32(s01, s23);
}

// The window's SAD, exact when below `bound`; at or above it the result is
// some sum at or above `bound` (the search only compares it with the bound).
// The upper half is skipped when the lower half alone reaches the bound.
inline int LumaCost(const uint8_t* a, intptr_t as, const uint8_t* b, intptr_t bs, int bound) {
  const __m128i top = LumaSad4(a, as, b, bs);
  const int t = Sum(top);
  if (t >= bound) return t;
  return Sum(_mm_add_epi32(top, LumaSad4(a + 4 * as, as, b + 4 * bs, bs)));
}

inline void LumaRowSads(const uint8_t* a, intptr_t as, const uint8_t* b, intptr_t bs,
                        int32_t out[8]) {
  for (int y = 0; y < 8; ++y) out[y] = LumaRowSad(a + y * as, b + y * bs);
}

// One chroma row of a window: both 'YV12' planes (8 bytes each) or the 16
// interleaved 'NV12' bytes.
template <bool kNv12>
inline __m128i ChromaRow(const uint8_t* p1, const uint8_t* p2) {
  return kNv12 ? Load16(p1) : Load8x2(p1, p2);
}

template <bool kNv12>
inline int ChromaRowSad(const uint8_t* a1, const uint8_t* a2, const uint8_t* b1,
                        const uint8_t* b2) {
  return Sum(Sad(ChromaRow<kNv12>(a1, a2), ChromaRow<kNv12>(b1, b2)));
}

template <bool kNv12>
inline int ChromaSad(const uint8_t* a1, const uint8_t* a2, intptr_t as, const uint8_t* b1,
                     const uint8_t* b2, intptr_t bs) {
  __m128i s = Sad(ChromaRow<kNv12>(a1, a2), ChromaRow<kNv12>(b1, b2));
  for (int y = 1; y < 4; ++y)
    s = _mm_add_epi32(s, Sad(ChromaRow<kNv12>(a1 + y * as, a2 + y * as),
                             ChromaRow<kNv12>(b1 + y * bs, b2 + y * bs)));
  return Sum(s);
}

template <bool kNv12>
inline void ChromaRowSads(const uint8_t* a1, const uint8_t* a2, intptr_t as, const uint8_t* b1,
                          const uint8_t* b2, intptr_t bs, int32_t out[4]) {
  for (int y = 0; y < 4; ++y)
    out[y] = ChromaRowSad<kNv12>(a1 + y * as, a2 + y * as, b1 + y * bs, b2 + y * bs);
}

// Sum of |p - mean| over `n` registers of samples: PSADBW against zero gives
// the sum, against the mean in every byte the deviations.
template <int kN>
inline int Activity(const __m128i (&v)[kN], int shift) {
  const __m128i zero = _mm_setzero_si128();
  __m128i s = Sad(v[0], zero);
  for (int i = 1; i < kN; ++i) s = _mm_add_epi32(s, Sad(v[i], zero));
  const int mean = (Sum(s) + (1 << (shift - 1))) >> shift;
  const __m128i m = _mm_set1_epi8(static_cast<char>(mean));
  __m128i a = Sad(v[0], m);
  for (int i = 1; i < kN; ++i) a = _mm_add_epi32(a, Sad(v[i], m));
  return Sum(a);
}

inline int LumaActivity(const uint8_t* p, intptr_t stride) {
  __m128i v[8];
  for (int y = 0; y < 8; ++y) v[y] = Load16(p + y * stride);
  return Activity(v, 7);
}

template <bool kNv12>
inline int ChromaActivity(const uint8_t* p1, const uint8_t* p2, intptr_t stride) {
  __m128i v[4];
  for (int y = 0; y < 4; ++y) v[y] = ChromaRow<kNv12>(p1 + y * stride, p2 + y * stride);
  return Activity(v, 6);
}

}  // namespace kmad_sse2
