/*
 * Smooths a line with its two neighbours using weights 1, 2, 1, and picks the SSE2 or plain
 * version from the CPU flags.
 */
#include "deinterlace/blend_rows.h"

namespace kdeint {

BlendRowFn SelectBlendRow(KdeintCpuFlags cpu) {
  return (cpu & KDEINT_CPU_SSE2) ? BlendRow_SSE2 : BlendRow_C;
}

void BlendRow_C(uint8_t* out, const uint8_t* above, const uint8_t* mid, const uint8_t* below,
                int width) {
  // The sum is at most 4 * 255 + 2 = 1022, which shifts down to 255, so the cast loses nothing.
  for (int x = 0; x < width; ++x)
    out[x] = static_cast<uint8_t>((above[x] + 2 * mid[x] + below[x] + 2) >> 2);
}

}  // namespace kdeint
