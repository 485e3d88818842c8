// Row kernels of the edge adaptive method. Both cover columns 2 .. width - 3;
// the SIMD versions give the same bytes as the portable ones for any input.
#pragma once
#include <stdint.h>

#include "deinterlace/kdeint.h"

namespace kdeint {

// Difference rows of the five directions d = -2 .. +2 (index d + 2).
// Columns 0, 1, width - 2 and width - 1 hold fixed values (0 for d = 0, 255
// otherwise) so that the window sums at the edges lean to the vertical.
struct KeadRows {
  uint8_t* diff[5];
  uint8_t* spatial;  // scratch: the edge-directed spatial line
};

// out[c] = |up[c + d] - dn[c - d]|
using KeadDiffRowFn = void (*)(uint8_t* out, const uint8_t* up, const uint8_t* dn, int d,
                               int width);

// One missing line: direction from the difference rows, edge-directed
// spatial value, temporal value from pf and nf, mixed by temporal change.
using KeadInterpRowFn = void (*)(uint8_t* out, const uint8_t* up, const uint8_t* dn,
                                 const uint8_t* pf, const uint8_t* nf, const KeadRows& rows,
                                 int width);

void KeadDiffRow_C(uint8_t* out, const uint8_t* up, const uint8_t* dn, int d, int width);
void KeadInterpRow_C(uint8_t* out, const uint8_t* up, const uint8_t* dn, const uint8_t* pf,
                     const uint8_t* nf, const KeadRows& rows, int width);

// Need width >= 64: they work on 16 columns with overlapping end blocks.
constexpr int kKeadSimdMinWidth = 64;
void KeadDiffRow_SSE2(uint8_t* out, const uint8_t* up, const uint8_t* dn, int d, int width);
void KeadInterpRow_SSE2(uint8_t* out, const uint8_t* up, const uint8_t* dn, const uint8_t* pf,
                        const uint8_t* nf, const KeadRows& rows, int width);

struct KeadKernels {
  KeadDiffRowFn diff_row;
  KeadInterpRowFn interp_row;
};
KeadKernels SelectKeadKernels(KdeintCpuFlags cpu, int width);

}  // namespace kdeint
