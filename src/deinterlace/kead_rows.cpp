/*
 * Builds one line from the rows above and below it and the pf and nf rows. Difference rows, one
 * per slant, must be filled first. The interpolation then picks each column's slant from them and
 * mixes that diagonal average with a clamped pf/nf average.
 */
#include "deinterlace/kead_rows.h"

namespace kdeint {

namespace {

int Abs(int v) { return v < 0 ? -v : v; }

int WindowSum(const uint8_t* r, int c) { return r[c - 1] + r[c] + r[c + 1]; }

// Direction of column c, from the window sums. A margin of 9 favours the
// vertical, so flat and noisy areas do not wander off along false edges.
int Direction(const KeadRows& rows, int c) {
  const int sm2 = WindowSum(rows.diff[0], c), sm1 = WindowSum(rows.diff[1], c);
  const int s0 = WindowSum(rows.diff[2], c);
  const int sp1 = WindowSum(rows.diff[3], c), sp2 = WindowSum(rows.diff[4], c);
  // With s0 = 30, a neighbouring sum of 21 still gives 0; 20 leaves the vertical.
  if (sp1 >= s0 - 9 && sm1 >= s0 - 9) return 0;
  if (sp1 < sm1) return sp2 <= sp1 ? 2 : 1;
  return sm1 <= sm2 ? -1 : -2;
}

}  // namespace

KeadKernels SelectKeadKernels(KdeintCpuFlags cpu, int width) {
  if ((cpu & KDEINT_CPU_SSE2) && width >= kKeadSimdMinWidth)
    return {KeadDiffRow_SSE2, KeadInterpRow_SSE2};
  return {KeadDiffRow_C, KeadInterpRow_C};
}

void KeadDiffRow_C(uint8_t* out, const uint8_t* up, const uint8_t* dn, int d, int width) {
  for (int c = 2; c <= width - 3; ++c) out[c] = static_cast<uint8_t>(Abs(up[c + d] - dn[c - d]));
}

void KeadInterpRow_C(uint8_t* out, const uint8_t* up, const uint8_t* dn, const uint8_t* pf,
                     const uint8_t* nf, const KeadRows& rows, int width) {
  for (int c = 2; c <= width - 3; ++c) {
    // Column 2's window would reach column 1 of the difference rows, which KeadDiffRow_C leaves
    // unwritten.
    const int d = c == 2 ? 0 : Direction(rows, c);
    const int sp = (up[c + d] + dn[c - d] + 1) >> 1;
    const int diff = Abs(pf[c - 2] - nf[c - 2]) + Abs(pf[c] - nf[c]) + Abs(pf[c + 2] - nf[c + 2]);
    // The ramp joins both ends: 35 gives 160, 41 gives 208, 47 gives 256, where only sp counts.
    const int weight = diff <= 35 ? 160 : diff >= 47 ? 256 : 8 * diff - 120;
    const int t = (pf[c] + nf[c] + 1) >> 1;
    const int lo = (up[c] < dn[c] ? up[c] : dn[c]) - 5;
    const int hi = (up[c] < dn[c] ? dn[c] : up[c]) + 5;
    const int cl = t < lo ? lo : t > hi ? hi : t;
    // cl and sp both lie in 0..255 and weight is at most 256, so the cast loses nothing.
    out[c] = static_cast<uint8_t>(cl + ((weight * (sp - cl) + 128) >> 8));
  }
}

}  // namespace kdeint
