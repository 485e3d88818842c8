// SSE2 kernels: the 16 x 8 luma SAD on full rows, and the 'NV12' chroma seam
// between block rows.
#include <emmintrin.h>

#include "deinterlace/kmad/kmad_kernels.h"

namespace {

inline __m128i Load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

int LumaSad(const uint8_t* a, ptrdiff_t as, const uint8_t* b, ptrdiff_t bs, int bound) {
  int sum = 0;
  for (int y = 0; y < 8; ++y) {
    const __m128i s = _mm_sad_epu8(Load16(a + y * as), Load16(b + y * bs));
    sum += _mm_cvtsi128_si32(s) + _mm_extract_epi16(s, 4);
    if (sum >= bound) return sum;
  }
  return sum;
}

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
  return _mm_packus_epi16(lo, hi);
}

// Installed only when the row length is a multiple of 16.
void ChromaVSeamStep4Nv12(uint8_t* out, ptrdiff_t os, const uint8_t* prev, const uint8_t* cur,
                          ptrdiff_t pitch, int bytes, int delta) {
  static const int kA[2] = {3, 5};
  for (int i = 0; i < 2; ++i) {
    uint8_t* o = out + i * os;
    const uint8_t* c = cur + i * pitch;
    const uint8_t* p = prev + (delta + i) * pitch;
    for (int x = 0; x < bytes; x += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), Blend16(Load16(c + x), Load16(p + x), kA[i]));
  }
}

}  // namespace

void kmad_InstallSse2(KmadKernels* k, int width, bool nv12) {
  k->luma_sad = LumaSad;
  if (nv12 && width % 16 == 0) k->chroma_vseam_step4 = ChromaVSeamStep4Nv12;
}
