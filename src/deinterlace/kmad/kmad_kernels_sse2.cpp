// SSE2 kernels: the motion pass's SADs and activities on full rows (a 'YV12'
// chroma row of both planes in one register), and the 'NV12' chroma seam
// between block rows.
#include <emmintrin.h>

#include "deinterlace/kmad/kmad_kernels.h"
#include "deinterlace/kmad/kmad_sad_sse2.h"

using kmad_sse2::Load16;

namespace {

// Puts 16-byte SAD and activity kernels into the table, mostly as thin wrappers that give the
// inline kmad_sse2 functions the signatures of the slots. The chroma layout is a template argument
// settled in kmad_InstallSse2, so it costs no test per call. The two bounded SADs check their
// running sum after each row, unlike the inline versions used by the motion pass's own SSE2 build.
// The chroma seam kernel is the one function here that writes pixels.
int LumaSad(const uint8_t* a, ptrdiff_t as, const uint8_t* b, ptrdiff_t bs, int bound) {
  int sum = 0;
  for (int y = 0; y < 8; ++y) {
    sum += kmad_sse2::LumaRowSad(a + y * as, b + y * bs);
    if (sum >= bound) return sum;
  }
  return sum;
}

void LumaRowSads(const uint8_t* a, ptrdiff_t as, const uint8_t* b, ptrdiff_t bs, int32_t out[8]) {
  kmad_sse2::LumaRowSads(a, as, b, bs, out);
}

// The early exit returns the running sum of the rows so far, as the portable
// kernel does.
template <bool kNv12>
int ChromaSad(const uint8_t* a1, const uint8_t* a2, ptrdiff_t as, const uint8_t* b1,
              const uint8_t* b2, ptrdiff_t bs, int bound) {
  int sum = 0;
  for (int y = 0; y < 4; ++y) {
    sum += kmad_sse2::ChromaRowSad<kNv12>(a1 + y * as, a2 + y * as, b1 + y * bs, b2 + y * bs);
    if (sum >= bound) return sum;
  }
  return sum;
}

template <bool kNv12>
void ChromaRowSads(const uint8_t* a1, const uint8_t* a2, ptrdiff_t as, const uint8_t* b1,
                   const uint8_t* b2, ptrdiff_t bs, int32_t out[4]) {
  kmad_sse2::ChromaRowSads<kNv12>(a1, a2, as, b1, b2, bs, out);
}

template <bool kNv12>
int ChromaRowSad(const uint8_t* a1, const uint8_t* a2, const uint8_t* b1, const uint8_t* b2) {
  return kmad_sse2::ChromaRowSad<kNv12>(a1, a2, b1, b2);
}

int LumaRowSad(const uint8_t* a, const uint8_t* b) { return kmad_sse2::LumaRowSad(a, b); }

int LumaActivity(const uint8_t* p, ptrdiff_t stride) { return kmad_sse2::LumaActivity(p, stride); }

// For 'NV12' the row is loaded from `p1` alone, and `p2` is never read. For 'YV12' the two planes
// are measured against one common mean.
template <bool kNv12>
int ChromaActivity(const uint8_t* p1, const uint8_t* p2, ptrdiff_t stride) {
  return kmad_sse2::ChromaActivity<kNv12>(p1, p2, stride);
}

// Computes (new * a + old * (8 - a) + 4) >> 3 per byte, with `a` from 0 to 8. Bytes are widened to
// 16 bits first because the sum can reach 255 * 8 + 4 = 2044. For new 200, old 100 and a = 3 it is
// (600 + 500 + 4) >> 3 = 138.
inline __m128i Blend16(__m128i new_v, __m128i old_v, int a) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i wa = _mm_set1_epi16(static_cast<short>(a));
  const __m128i wb = _mm_set1_epi16(static_cast<short>(8 - a));
  const __m128i four = _mm_set1_epi16(4);
  __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(new_v, zero), wa),
                             _mm_mullo_epi16(_mm_unpacklo_epi8(old_v, zero), wb));
  __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(new_v, zero), wa),
                             _mm_mullo_epi16(_mm_unpackhi_epi8(old_v, zero), wb));
  lo = _mm_srli_epi16(_mm_add_epi16(lo, four), 3);
  hi = _mm_srli_epi16(_mm_add_epi16(hi, four), 3);
  // Packing low before high restores the byte order that the unpacking split. The lanes are at
  // most 255 here, so saturation changes nothing.
  return _mm_packus_epi16(lo, hi);
}

// Installed only when the row length is a multiple of 16.
void ChromaVSeamStep4Nv12(uint8_t* out, ptrdiff_t os, const uint8_t* prev, const uint8_t* cur,
                          ptrdiff_t pitch, int bytes, int delta) {
  // The weights belong to the current row: the first output row is 3/8 new and 5/8 old, the second
  // 5/8 new and 3/8 old, which fades the seam downwards.
  static const int kA[2] = {3, 5};
  for (int i = 0; i < 2; ++i) {
    uint8_t* o = out + i * os;
    const uint8_t* c = cur + i * pitch;
    // Only the previous block's rows are displaced by `delta`; the current block is read from its
    // own first row.
    const uint8_t* p = prev + (delta + i) * pitch;
    for (int x = 0; x < bytes; x += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x),
                       Blend16(Load16(c + x), Load16(p + x), kA[i]));
  }
}

}  // namespace

// Overwrites just the slots named here, so the remaining ones must be filled by other installers.
// These kernels work in XMM registers and need no EMMS, which is why end_simd is left alone.
void kmad_InstallSse2(KmadKernels* k, int width, bool nv12) {
  k->luma_sad = LumaSad;
  k->luma_row_sads = LumaRowSads;
  k->chroma_sad = nv12 ? ChromaSad<true> : ChromaSad<false>;
  k->chroma_row_sads = nv12 ? ChromaRowSads<true> : ChromaRowSads<false>;
  k->chroma_row_sad = nv12 ? ChromaRowSad<true> : ChromaRowSad<false>;
  k->luma_row_sad = LumaRowSad;
  k->luma_activity = LumaActivity;
  k->chroma_activity = nv12 ? ChromaActivity<true> : ChromaActivity<false>;
  if (nv12 && width % 16 == 0) k->chroma_vseam_step4 = ChromaVSeamStep4Nv12;
}
