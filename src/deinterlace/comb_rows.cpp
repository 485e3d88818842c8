/*
 * Finds combed pixels in groups of 8 and replaces them with the rounded average of the lines above
 * and below, choosing the plain or MMX version from the CPU flags.
 */
#include "deinterlace/comb_rows.h"

namespace kdeint {

CombRowFn SelectCombRow(KdeintCpuFlags cpu) {
  const KdeintCpuFlags need = KDEINT_CPU_MMX | KDEINT_CPU_SSE;
  return (cpu & need) == need ? CombRow_MMXSSE : CombRow_C;
}

void CombRow_C(uint8_t* out, const uint8_t* above, const uint8_t* mid, const uint8_t* below,
               int width, int threshold, uint64_t view_mask) {
  for (int g = 0; g < width; g += 8) {
    bool combed[8];
    // The whole group is classified before any output, because the second loop looks at pixel k +
    // 1 as well as k - 1.
    for (int k = 0; k < 8; ++k) {
      const int a = above[g + k], b = mid[g + k], c = below[g + k];
      const int ab = a > b ? a - b : b - a, cb = c > b ? c - b : b - c;
      const bool outside = (b > a && b > c) || (b < a && b < c);
      // With threshold 10, the values 50, 80, 52 comb: the differences are 30 and 28, and 80 lies
      // above both.
      combed[k] = threshold == 0 || (ab > threshold && cb > threshold && outside);
    }
    for (int k = 0; k < 8; ++k) {
      const bool keep = combed[k] && ((k > 0 && combed[k - 1]) || (k < 7 && combed[k + 1]));
      const uint8_t mask = static_cast<uint8_t>(view_mask >> (8 * k));
      out[g + k] = keep ? static_cast<uint8_t>(((above[g + k] + below[g + k] + 1) >> 1) & mask)
                        : mid[g + k];
    }
  }
}

}  // namespace kdeint
