// SSE2 vertical row kernels. A row is a run of width x bytes-per-pixel bytes,
// so one walk serves 8-, 24- and 32-bit planes: 16 and 8 bytes at a time,
// then 4, then the last 1 to 3 bytes one by one, never touching a byte past
// the row.
#include <emmintrin.h>

#include "resample/row_kernel_util.h"
#include "resample/row_kernels.h"

namespace {

template <int kBytes>
inline __m128i LoadN(const uint8_t* p) {
  if (kBytes == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if (kBytes == 8) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_cvtsi32_si128(int(KaLoad32(p)));
}

template <int kBytes>
inline void StoreN(uint8_t* p, __m128i v) {
  if (kBytes == 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  else if (kBytes == 8) _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  else KaStore32(p, uint32_t(_mm_cvtsi128_si32(v)));
}

inline __m128i Round16(__m128i sums) {
  return _mm_srai_epi16(_mm_adds_epi16(sums, _mm_set1_epi16(64)), 7);
}

// The rows and coefficients of one call are the same for every group of
// bytes, so they are worked out once: each tap's row pointer, and each
// coefficient broadcast (narrow) or each pair of coefficients broadcast
// (wide, two taps per multiply-add). Calls with more taps than fit here take
// the steps tap by tap instead.
constexpr int kPlannedTaps = 256;

struct Plan {
  const uint8_t* rows[kPlannedTaps];
  __m128i coefs[kPlannedTaps];
};

template <bool kWide>
void MakePlan(Plan& plan, int32_t taps, const int16_t* coefs, const int32_t* row_steps,
              const uint8_t* src) {
  for (int32_t j = 0; j < taps; ++j) {
    plan.rows[j] = src;
    if (j + 1 < taps) src += row_steps[j];
  }
  if (!kWide) {
    for (int32_t j = 0; j < taps; ++j) plan.coefs[j] = _mm_set1_epi16(coefs[j]);
  } else {
    for (int32_t j = 0; j < taps; j += 2) {
      const uint32_t hi = j + 1 < taps ? uint32_t(uint16_t(coefs[j + 1])) << 16 : 0;
      plan.coefs[j / 2] = _mm_set1_epi32(int(uint32_t(uint16_t(coefs[j])) | hi));
    }
  }
}

// 16-bit lanes: products keep their low 16 bits and sums wrap, as the axis's
// wide flag allows.
template <int kBytes>
inline __m128i Group16(const Plan& plan, int32_t at, int32_t taps) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lo = zero, hi = zero;
  for (int32_t j = 0; j < taps; ++j) {
    const __m128i v = LoadN<kBytes>(plan.rows[j] + at);
    lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), plan.coefs[j]));
    if (kBytes == 16)
      hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), plan.coefs[j]));
  }
  return _mm_packus_epi16(Round16(lo), Round16(hi));
}

// 32-bit lanes, at most 8 bytes so the accumulators stay in registers: two
// taps per multiply-add with the rows interleaved pairwise; the exact sums
// are saturated to int16 once at the end.
template <int kBytes>
inline __m128i Group32(const Plan& plan, int32_t at, int32_t taps) {
  static_assert(kBytes <= 8, "wide groups hold 8 bytes");
  const __m128i zero = _mm_setzero_si128();
  __m128i a0 = zero, a1 = zero;
  for (int32_t j = 0; j < taps; j += 2) {
    const __m128i la = _mm_unpacklo_epi8(LoadN<kBytes>(plan.rows[j] + at), zero);
    const __m128i lb =
        j + 1 < taps ? _mm_unpacklo_epi8(LoadN<kBytes>(plan.rows[j + 1] + at), zero) : zero;
    a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi16(la, lb), plan.coefs[j / 2]));
    a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi16(la, lb), plan.coefs[j / 2]));
  }
  const __m128i r = Round16(_mm_packs_epi32(a0, a1));
  return _mm_packus_epi16(r, r);
}

// A wide row in 16-bit lanes, exactly, from a start that keeps every lane
// unsigned (KaWideBias).
struct Offset {
  __m128i start, bias;
};

inline bool OffsetFits(int32_t taps, const int16_t* coefs, Offset* o) {
  int32_t bias;
  if (!KaWideBias(taps, coefs, &bias)) return false;
  o->start = _mm_set1_epi16(int16_t(uint16_t(64 + 128 * bias)));
  o->bias = _mm_set1_epi16(int16_t(bias));
  return true;
}

template <int kBytes>
inline __m128i GroupOffset(const Plan& plan, int32_t at, int32_t taps, const Offset& o) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lo = o.start, hi = o.start;
  for (int32_t j = 0; j < taps; ++j) {
    const __m128i v = LoadN<kBytes>(plan.rows[j] + at);
    lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), plan.coefs[j]));
    if (kBytes == 16)
      hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), plan.coefs[j]));
  }
  lo = _mm_sub_epi16(_mm_srli_epi16(lo, 7), o.bias);
  hi = _mm_sub_epi16(_mm_srli_epi16(hi, 7), o.bias);
  return _mm_packus_epi16(lo, hi);
}

void VFilterOffset(int32_t bytes, int32_t taps, const Plan& plan, const Offset& o,
                   const int16_t* coefs, const int32_t* row_steps, const uint8_t* src,
                   uint8_t* dst) {
  int32_t at = 0;
  for (; at + 16 <= bytes; at += 16) StoreN<16>(dst + at, GroupOffset<16>(plan, at, taps, o));
  if (at + 8 <= bytes) {
    StoreN<8>(dst + at, GroupOffset<8>(plan, at, taps, o));
    at += 8;
  }
  if (at + 4 <= bytes) {
    StoreN<4>(dst + at, GroupOffset<4>(plan, at, taps, o));
    at += 4;
  }
  for (; at < bytes; ++at) dst[at] = KaVerticalByte<true>(src + at, taps, coefs, row_steps);
}

template <bool kWide>
void VFilterPlanned(int32_t bytes, int32_t taps, const Plan& plan, const int16_t* coefs,
                    const int32_t* row_steps, const uint8_t* src, uint8_t* dst) {
  int32_t at = 0;
  if (!kWide) {
    for (; at + 16 <= bytes; at += 16) StoreN<16>(dst + at, Group16<16>(plan, at, taps));
    if (at + 8 <= bytes) {
      StoreN<8>(dst + at, Group16<8>(plan, at, taps));
      at += 8;
    }
    if (at + 4 <= bytes) {
      StoreN<4>(dst + at, Group16<4>(plan, at, taps));
      at += 4;
    }
  } else {
    for (; at + 8 <= bytes; at += 8) StoreN<8>(dst + at, Group32<8>(plan, at, taps));
    if (at + 4 <= bytes) {
      StoreN<4>(dst + at, Group32<4>(plan, at, taps));
      at += 4;
    }
  }
  for (; at < bytes; ++at) dst[at] = KaVerticalByte<kWide>(src + at, taps, coefs, row_steps);
}

template <bool kWide>
void VFilterBytes(int32_t bytes, int32_t taps, const int16_t* coefs, const int32_t* row_steps,
                  const uint8_t* src, uint8_t* dst) {
  if (taps <= kPlannedTaps) {
    Plan plan;
    Offset offset;
    if (kWide && OffsetFits(taps, coefs, &offset)) {
      MakePlan<false>(plan, taps, coefs, row_steps, src);
      VFilterOffset(bytes, taps, plan, offset, coefs, row_steps, src, dst);
      return;
    }
    MakePlan<kWide>(plan, taps, coefs, row_steps, src);
    VFilterPlanned<kWide>(bytes, taps, plan, coefs, row_steps, src, dst);
    return;
  }
  for (int32_t at = 0; at < bytes; ++at)
    dst[at] = KaVerticalByte<kWide>(src + at, taps, coefs, row_steps);
}
}  // namespace

KA_RESAMPLER_VFILTER(Resampler_VFilter8_SSE2) {
  VFilterBytes<false>(width, taps, coefs, row_steps, src, dst);
}
KA_RESAMPLER_VFILTER(Resampler_VFilter8_SSE2_Wide) {
  VFilterBytes<true>(width, taps, coefs, row_steps, src, dst);
}
KA_RESAMPLER_VFILTER(Resampler_VFilter24_SSE2) {
  VFilterBytes<false>(width * 3, taps, coefs, row_steps, src, dst);
}
KA_RESAMPLER_VFILTER(Resampler_VFilter24_SSE2_Wide) {
  VFilterBytes<true>(width * 3, taps, coefs, row_steps, src, dst);
}
KA_RESAMPLER_VFILTER(Resampler_VFilter32_SSE2) {
  VFilterBytes<false>(width * 4, taps, coefs, row_steps, src, dst);
}
KA_RESAMPLER_VFILTER(Resampler_VFilter32_SSE2_Wide) {
  VFilterBytes<true>(width * 4, taps, coefs, row_steps, src, dst);
}
