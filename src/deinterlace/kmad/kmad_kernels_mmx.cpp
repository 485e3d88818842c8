// MMX kernels: the horizontal seams and the end-of-SIMD hook. Plain MMX only;
// the seams that need SSE's non-temporal stores live in their own file.
#include "deinterlace/kmad/kmad_kernels.h"
#include "deinterlace/kmad/kmad_simd_util.h"

using namespace kmad_simd;

namespace {

void LumaSeamFirst(uint8_t* dst, const uint8_t* src) {
  Store8(dst, Load8(src));
  Store8(dst + 8, Load8(src + 8));
}

void LumaSeamSame8(uint8_t* dst, const uint8_t* src) { Store8(dst + 8, Load8(src + 8)); }

void LumaSeamRamp8(uint8_t* dst, const uint8_t* src) {
  Store8(dst, Blend8(Load8(src), Load8(dst), Words(1, 2, 3, 4), Words(4, 5, 6, 7)));
  Store8(dst + 8, Load8(src + 8));
}

void LumaSeamSame12(uint8_t* dst, const uint8_t* src) {
  memcpy(dst + 4, src + 4, 4);
  Store8(dst + 8, Load8(src + 8));
}

// A weight of 8 for the new value copies it exactly.
void LumaSeamRamp12(uint8_t* dst, const uint8_t* src) {
  Store8(dst, Blend8(Load8(src), Load8(dst), Words(1, 3, 5, 7), Words(8, 8, 8, 8)));
  Store8(dst + 8, Load8(src + 8));
}

void ChromaSeamFirstYv12(uint8_t* dst, const uint8_t* src) { Store8(dst, Load8(src)); }

void ChromaSeamRamp8Yv12(uint8_t* dst, const uint8_t* src) {
  Store8(dst, Blend8(Load8(src), Load8(dst), Words(1, 3, 5, 7), Words(8, 8, 8, 8)));
}

void ChromaSeamRamp8Nv12(uint8_t* dst, const uint8_t* src) {
  Store8(dst, Blend8(Load8(src), Load8(dst), Words(1, 1, 3, 3), Words(5, 5, 7, 7)));
  Store8(dst + 8, Load8(src + 8));
}

void Emms() { _mm_empty(); }

}  // namespace

void kmad_InstallMmx(KmadKernels* k, int, bool nv12) {
  k->luma_seam_first = LumaSeamFirst;
  k->luma_seam_same8 = LumaSeamSame8;
  k->luma_seam_ramp8 = LumaSeamRamp8;
  k->luma_seam_same12 = LumaSeamSame12;
  k->luma_seam_ramp12 = LumaSeamRamp12;
  k->chroma_seam_first = nv12 ? LumaSeamFirst : ChromaSeamFirstYv12;
  k->chroma_seam_ramp8 = nv12 ? ChromaSeamRamp8Nv12 : ChromaSeamRamp8Yv12;
  k->end_simd = Emms;
}
