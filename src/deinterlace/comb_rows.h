// Row kernel of the comb-detecting method. A pixel of an own line is combed
// when it stands more than the threshold away from both other-field pixels
// above and below and outside their range; it is replaced only when a
// neighbour in its aligned group of 8 pixels combs too, so single noisy
// pixels survive. Threshold 0 replaces every pixel.
#pragma once
#include <stdint.h>

#include "deinterlace/kdeint.h"

namespace kdeint {

// `width` is a multiple of 8 and `out` groups start 8-aligned relative to
// the row start. `view_mask` is ANDed, byte k with pixel 8n + k, into the
// replacement values (all ones shows them, zero paints combing black).
using CombRowFn = void (*)(uint8_t* out, const uint8_t* above, const uint8_t* mid,
                           const uint8_t* below, int width, int threshold, uint64_t view_mask);

void CombRow_C(uint8_t* out, const uint8_t* above, const uint8_t* mid, const uint8_t* below,
               int width, int threshold, uint64_t view_mask);
// MMX with the SSE byte average, min and max: needs SSE, not just MMX. Leaves
// the MMX state set; the library's end hook clears it.
void CombRow_MMXSSE(uint8_t* out, const uint8_t* above, const uint8_t* mid, const uint8_t* below,
                    int width, int threshold, uint64_t view_mask);

// The MMX kernel uses SSE-class instructions: it is chosen only with both bits.
CombRowFn SelectCombRow(KdeintCpuFlags cpu);

}  // namespace kdeint
