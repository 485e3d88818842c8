// SSE2 row kernels of the edge adaptive method, 16 columns per step. The
// first block starts at column 2 and the last one ends at column width - 3;
// blocks may overlap, which is harmless because outputs depend only on inputs.
#include <emmintrin.h>

#include "deinterlace/kead_rows.h"

namespace kdeint {

namespace {

inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i AbsDiff(__m128i a, __m128i b) {
  return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}

// Window sums of one difference row at 16 columns, as two halves of 8 words.
struct Sums {
  __m128i lo, hi;
};

inline Sums WindowSums(const uint8_t* r, int c) {
  const __m128i z = _mm_setzero_si128();
  const __m128i l = Load(r + c - 1), m = Load(r + c), n = Load(r + c + 1);
  Sums s;
  s.lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(l, z), _mm_unpacklo_epi8(m, z)),
                       _mm_unpacklo_epi8(n, z));
  s.hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(l, z), _mm_unpackhi_epi8(m, z)),
                       _mm_unpackhi_epi8(n, z));
  return s;
}

// a > b per word, packed to a byte mask.
inline __m128i Greater(const Sums& a, const Sums& b) {
  return _mm_packs_epi16(_mm_cmpgt_epi16(a.lo, b.lo), _mm_cmpgt_epi16(a.hi, b.hi));
}

inline Sums Plus(const Sums& a, int k) {
  const __m128i kv = _mm_set1_epi16(static_cast<short>(k));
  return {_mm_add_epi16(a.lo, kv), _mm_add_epi16(a.hi, kv)};
}

inline __m128i Select(__m128i mask, __m128i if_set, __m128i if_clear) {
  return _mm_or_si128(_mm_and_si128(mask, if_set), _mm_andnot_si128(mask, if_clear));
}

inline __m128i Spatial(const uint8_t* up, const uint8_t* dn, int c, int d) {
  return _mm_avg_epu8(Load(up + c + d), Load(dn + c - d));
}

// Direction and spatial value of one 16-column block at column c;
// `vertical_lanes` forces d = 0 where set.
inline __m128i SpatialBlock(const uint8_t* up, const uint8_t* dn, const KeadRows& rows, int c,
                            __m128i vertical_lanes) {
  const Sums sm2 = WindowSums(rows.diff[0], c), sm1 = WindowSums(rows.diff[1], c);
  const Sums s0 = WindowSums(rows.diff[2], c);
  const Sums sp1 = WindowSums(rows.diff[3], c), sp2 = WindowSums(rows.diff[4], c);
  const __m128i ones = _mm_set1_epi8(-1);

  // d = 0 unless S0 - 9 exceeds S+1 or S-1, i.e. S0 > S+1 + 9 or S0 > S-1 + 9.
  const __m128i vertical = _mm_or_si128(
      vertical_lanes,
      _mm_andnot_si128(_mm_or_si128(Greater(s0, Plus(sp1, 9)), Greater(s0, Plus(sm1, 9))), ones));
  const __m128i positive = Greater(sm1, sp1);                        // S+1 < S-1
  const __m128i plus_two = _mm_andnot_si128(Greater(sp2, sp1), ones);   // S+2 <= S+1
  const __m128i minus_one = _mm_andnot_si128(Greater(sm1, sm2), ones);  // S-1 <= S-2

  const __m128i pos = Select(plus_two, Spatial(up, dn, c, 2), Spatial(up, dn, c, 1));
  const __m128i neg = Select(minus_one, Spatial(up, dn, c, -1), Spatial(up, dn, c, -2));
  return Select(vertical, Spatial(up, dn, c, 0), Select(positive, pos, neg));
}

// The mix of one 16-column block at column c, from its spatial values.
inline __m128i MixBlock(const uint8_t* up, const uint8_t* dn, const uint8_t* pf, const uint8_t* nf,
                        __m128i sp, int c) {
  // Temporal change D over columns c - 2, c, c + 2; weight in 32nds.
  const __m128i z = _mm_setzero_si128();
  const __m128i d_l = AbsDiff(Load(pf + c - 2), Load(nf + c - 2));
  const __m128i d_m = AbsDiff(Load(pf + c), Load(nf + c));
  const __m128i d_r = AbsDiff(Load(pf + c + 2), Load(nf + c + 2));
  const __m128i lo20 = _mm_set1_epi16(20), hi32 = _mm_set1_epi16(32), k15 = _mm_set1_epi16(15);
  auto weight = [&](__m128i a, __m128i b, __m128i e) {
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(a, b), e);
    return _mm_min_epi16(_mm_max_epi16(_mm_sub_epi16(sum, k15), lo20), hi32);
  };
  const __m128i w_lo =
      weight(_mm_unpacklo_epi8(d_l, z), _mm_unpacklo_epi8(d_m, z), _mm_unpacklo_epi8(d_r, z));
  const __m128i w_hi =
      weight(_mm_unpackhi_epi8(d_l, z), _mm_unpackhi_epi8(d_m, z), _mm_unpackhi_epi8(d_r, z));

  // Temporal value clamped to within 5 of the vertical neighbours' range;
  // saturation is exact here because the temporal value lies in 0..255.
  const __m128i u = Load(up + c), v = Load(dn + c);
  const __m128i t = _mm_avg_epu8(Load(pf + c), Load(nf + c));
  const __m128i five = _mm_set1_epi8(5);
  const __m128i cl = _mm_min_epu8(_mm_max_epu8(t, _mm_subs_epu8(_mm_min_epu8(u, v), five)),
                                  _mm_adds_epu8(_mm_max_epu8(u, v), five));

  const __m128i sixteen = _mm_set1_epi16(16);
  auto mix = [&](__m128i cl16, __m128i sp16, __m128i w) {
    const __m128i step = _mm_srai_epi16(
        _mm_add_epi16(_mm_mullo_epi16(w, _mm_sub_epi16(sp16, cl16)), sixteen), 5);
    return _mm_add_epi16(cl16, step);
  };
  const __m128i out_lo = mix(_mm_unpacklo_epi8(cl, z), _mm_unpacklo_epi8(sp, z), w_lo);
  const __m128i out_hi = mix(_mm_unpackhi_epi8(cl, z), _mm_unpackhi_epi8(sp, z), w_hi);
  return _mm_packus_epi16(out_lo, out_hi);
}

// Block starts covering columns 2 .. width - 3 with 16-column blocks.
template <typename Fn>
inline void ForEachBlock(int width, Fn&& fn) {
  const int last = width - 3 - 15;
  for (int c = 2; c < last; c += 16) fn(c);
  fn(last);
}

}  // namespace

void KeadDiffRow_SSE2(uint8_t* out, const uint8_t* up, const uint8_t* dn, int d, int width) {
  ForEachBlock(width, [&](int c) { Store(out + c, AbsDiff(Load(up + c + d), Load(dn + c - d))); });
}

void KeadInterpRow_SSE2(uint8_t* out, const uint8_t* up, const uint8_t* dn, const uint8_t* pf,
                        const uint8_t* nf, const KeadRows& rows, int width) {
  // Column 2 (lane 0 of the first block) always interpolates vertically.
  const __m128i first_lane = _mm_setr_epi8(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i none = _mm_setzero_si128();
  // Two passes keep each one within the eight XMM registers of 32-bit code.
  ForEachBlock(width, [&](int c) {
    Store(rows.spatial + c, SpatialBlock(up, dn, rows, c, c == 2 ? first_lane : none));
  });
  ForEachBlock(width,
               [&](int c) { Store(out + c, MixBlock(up, dn, pf, nf, Load(rows.spatial + c), c)); });
}

}  // namespace kdeint
