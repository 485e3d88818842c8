// Row kernel of blend: a vertical 1-2-1 low-pass of three lines.
#pragma once
#include <stdint.h>

#include "deinterlace/kdeint.h"

namespace kdeint {

using BlendRowFn = void (*)(uint8_t* out, const uint8_t* above, const uint8_t* mid,
                            const uint8_t* below, int width);

// out = (above + 2 * mid + below + 2) >> 2
void BlendRow_C(uint8_t* out, const uint8_t* above, const uint8_t* mid, const uint8_t* below,
                int width);
// 16 bytes at a time as avg(avg(above, mid), avg(mid, below)), which may come
// out one above the exact formula; the tail of width & 15 bytes is exact.
void BlendRow_SSE2(uint8_t* out, const uint8_t* above, const uint8_t* mid, const uint8_t* below,
                   int width);

BlendRowFn SelectBlendRow(KdeintCpuFlags cpu);

}  // namespace kdeint
