// MMX vertical seam kernels. They write the output lines with non-temporal
// stores (MOVNTQ, an SSE instruction), so they are installed only when SSE is
// present too, and fence their stores before returning.
#include <xmmintrin.h>

#include "deinterlace/kmad/kmad_kernels.h"
#include "deinterlace/kmad/kmad_simd_util.h"

using namespace kmad_simd;

namespace {

inline void Stream8(uint8_t* p, __m64 v) { _mm_stream_pi(reinterpret_cast<__m64*>(p), v); }

// One output row blended from the current (new) and the previous (old) row
// with weight `a` for the new value; `bytes` is a multiple of 8 unless `tail`.
inline void BlendRow(uint8_t* out, const uint8_t* cur, const uint8_t* prev, int bytes, int a) {
  const __m64 w = _mm_set1_pi16(static_cast<short>(a));
  int x = 0;
  for (; x + 8 <= bytes; x += 8) Stream8(out + x, Blend8(Load8(cur + x), Load8(prev + x), w, w));
  for (; x < bytes; ++x) out[x] = static_cast<uint8_t>((cur[x] * a + prev[x] * (8 - a) + 4) >> 3);
}

inline void CopyRow(uint8_t* out, const uint8_t* src, int bytes) {
  int x = 0;
  for (; x + 8 <= bytes; x += 8) Stream8(out + x, Load8(src + x));
  for (; x < bytes; ++x) out[x] = src[x];
}

void LumaVSeamStep4(uint8_t* out, ptrdiff_t os, const uint8_t* prev, const uint8_t* cur,
                    ptrdiff_t pitch, int bytes, int delta) {
  static const int kA[4] = {1, 3, 5, 7};
  for (int i = 0; i < 4; ++i)
    BlendRow(out + i * os, cur + i * pitch, prev + (delta + i) * pitch, bytes, kA[i]);
  _mm_sfence();
}

void LumaVSeamStep6(uint8_t* out, ptrdiff_t os, const uint8_t* prev, const uint8_t* cur,
                    ptrdiff_t pitch, int bytes, int delta) {
  for (int i = -2; i < 0; ++i)
    if (delta + i >= 0) CopyRow(out + i * os, prev + (delta + i) * pitch, bytes);
  BlendRow(out, cur, prev + delta * pitch, bytes, 3);
  BlendRow(out + os, cur + pitch, prev + (delta + 1) * pitch, bytes, 5);
  CopyRow(out + 2 * os, cur + 2 * pitch, bytes);
  CopyRow(out + 3 * os, cur + 3 * pitch, bytes);
  _mm_sfence();
}

void ChromaVSeamStep4(uint8_t* out, ptrdiff_t os, const uint8_t* prev, const uint8_t* cur,
                      ptrdiff_t pitch, int bytes, int delta) {
  BlendRow(out, cur, prev + delta * pitch, bytes, 3);
  BlendRow(out + os, cur + pitch, prev + (delta + 1) * pitch, bytes, 5);
  _mm_sfence();
}

// ((a + b) * 4 + 4) >> 3 is the rounded average that PAVGB computes.
void ChromaVSeamStep6(uint8_t* out, ptrdiff_t os, const uint8_t* prev, const uint8_t* cur,
                      ptrdiff_t pitch, int bytes, int delta) {
  if (delta >= 1) CopyRow(out - os, prev + (delta - 1) * pitch, bytes);
  const uint8_t* old_row = prev + delta * pitch;
  int x = 0;
  for (; x + 8 <= bytes; x += 8) Stream8(out + x, _mm_avg_pu8(Load8(cur + x), Load8(old_row + x)));
  for (; x < bytes; ++x) out[x] = static_cast<uint8_t>((cur[x] + old_row[x] + 1) >> 1);
  CopyRow(out + os, cur + pitch, bytes);
  _mm_sfence();
}

}  // namespace

void kmad_InstallMmxNt(KmadKernels* k, int width, bool nv12) {
  if (width % 8 == 0) {
    k->luma_vseam_step4 = LumaVSeamStep4;
    k->luma_vseam_step6 = LumaVSeamStep6;
  }
  if (!nv12 && width % 16 == 0) k->chroma_vseam_step4 = ChromaVSeamStep4;
  k->chroma_vseam_step6 = ChromaVSeamStep6;
}
