// MMX chroma predictor of the whole-sample phase (YV12): 8-byte row moves.
#include <mmintrin.h>

#include "mcihq/kernels/mcihq_kernels.h"
#include "platform/simd/mmx_memory.h"

extern "C" void MciHqPredChroma0_MMX_YV12(uint8_t* dU, const uint8_t* sU, uint8_t* dV,
                                          const uint8_t* sV, int32_t pitch) {
  for (int y = 0; y < 8; ++y) {
    kasimd::Store64(dU + 8 * y, kasimd::Load64(sU + y * pitch));
    kasimd::Store64(dV + 8 * y, kasimd::Load64(sV + y * pitch));
  }
}
