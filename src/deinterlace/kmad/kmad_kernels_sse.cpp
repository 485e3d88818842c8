// SSE kernels on MMX registers: PSADBW for every SAD, activity and direction
// cost, PAVGB for the rounded line averages.
#include <stdlib.h>
#include <xmmintrin.h>

#include "deinterlace/kmad/kmad_kernels.h"
#include "deinterlace/kmad/kmad_simd_util.h"

using namespace kmad_simd;

namespace {

// Fills a kernel table with functions that compare, average and measure small pixel windows
// through 8-byte MMX registers. Costs and activities are built from PSADBW, interpolated lines
// from PAVGB. kmad_InstallSse chooses the planar or interleaved chroma form once, so the kernels
// never test the layout themselves. They keep no data between calls but leave the MMX state in
// use, so the table's end_simd has to run before any x87 floating-point code.
inline int Sad8(const uint8_t* a, const uint8_t* b) {
  return _mm_cvtsi64_si32(_mm_sad_pu8(Load8(a), Load8(b)));
}
inline int Sad16(const uint8_t* a, const uint8_t* b) { return Sad8(a, b) + Sad8(a + 8, b + 8); }

inline void AvgRow16(uint8_t* d, const uint8_t* a, const uint8_t* b) {
  Store8(d, _mm_avg_pu8(Load8(a), Load8(b)));
  Store8(d + 8, _mm_avg_pu8(Load8(a + 8), Load8(b + 8)));
}

// Output row i averages line i - 1 shifted by +d with line i shifted by -d, two samples placed
// symmetrically about the output pixel. With d = 2, pixel x takes x + 2 from the upper line and x
// - 2 from the lower. Row 0 reads the line before `below`, and the reads reach |d| bytes outside
// the 16-byte window.
void Spatial(uint8_t* dst, ptrdiff_t ds, const uint8_t* below, ptrdiff_t s, int d) {
  for (int i = 0; i < 8; ++i) AvgRow16(dst + i * ds, below + (i - 1) * s + d, below + i * s - d);
}

// Row 0 is a plain copy of the line at `below`, so the line before it is never read. The other
// rows are built as in Spatial.
void SpatialFirstOdd(uint8_t* dst, ptrdiff_t ds, const uint8_t* below, ptrdiff_t s, int d) {
  Store8(dst, Load8(below));
  Store8(dst + 8, Load8(below + 8));
  for (int i = 1; i < 8; ++i) AvgRow16(dst + i * ds, below + (i - 1) * s + d, below + i * s - d);
}

void SpatialLastEven(uint8_t* dst, ptrdiff_t ds, const uint8_t* below, ptrdiff_t s, int d) {
  for (int i = 0; i < 7; ++i) AvgRow16(dst + i * ds, below + (i - 1) * s + d, below + i * s - d);
  Store8(dst + 7 * ds, Load8(below + 6 * s));
  Store8(dst + 7 * ds + 8, Load8(below + 6 * s + 8));
}

// The result is exact only when it is below `bound`. With rows of 200 each and a bound of 500, the
// loop stops after the third row and returns 600.
int LumaSad(const uint8_t* a, ptrdiff_t as, const uint8_t* b, ptrdiff_t bs, int bound) {
  int sum = 0;
  for (int y = 0; y < 8; ++y) {
    sum += Sad16(a + y * as, b + y * bs);
    if (sum >= bound) return sum;
  }
  return sum;
}

void LumaRowSads(const uint8_t* a, ptrdiff_t as, const uint8_t* b, ptrdiff_t bs, int32_t out[8]) {
  for (int y = 0; y < 8; ++y) out[y] = Sad16(a + y * as, b + y * bs);
}

int ChromaSadYv12(const uint8_t* a1, const uint8_t* a2, ptrdiff_t as, const uint8_t* b1,
                  const uint8_t* b2, ptrdiff_t bs, int bound) {
  int sum = 0;
  for (int y = 0; y < 4; ++y) {
    sum += Sad8(a1 + y * as, b1 + y * bs) + Sad8(a2 + y * as, b2 + y * bs);
    if (sum >= bound) return sum;
  }
  return sum;
}

// The 16 bytes at `a1` and `b1` already hold both chroma components interleaved, so the second
// pointer of each pair is ignored.
int ChromaSadNv12(const uint8_t* a1, const uint8_t*, ptrdiff_t as, const uint8_t* b1,
                  const uint8_t*, ptrdiff_t bs, int bound) {
  int sum = 0;
  for (int y = 0; y < 4; ++y) {
    sum += Sad16(a1 + y * as, b1 + y * bs);
    if (sum >= bound) return sum;
  }
  return sum;
}

void ChromaRowSadsYv12(const uint8_t* a1, const uint8_t* a2, ptrdiff_t as, const uint8_t* b1,
                       const uint8_t* b2, ptrdiff_t bs, int32_t out[4]) {
  for (int y = 0; y < 4; ++y)
    out[y] = Sad8(a1 + y * as, b1 + y * bs) + Sad8(a2 + y * as, b2 + y * bs);
}

void ChromaRowSadsNv12(const uint8_t* a1, const uint8_t*, ptrdiff_t as, const uint8_t* b1,
                       const uint8_t*, ptrdiff_t bs, int32_t out[4]) {
  for (int y = 0; y < 4; ++y) out[y] = Sad16(a1 + y * as, b1 + y * bs);
}

int ChromaRowSadYv12(const uint8_t* a1, const uint8_t* a2, const uint8_t* b1, const uint8_t* b2) {
  return Sad8(a1, b1) + Sad8(a2, b2);
}

int ChromaRowSadNv12(const uint8_t* a1, const uint8_t*, const uint8_t* b1, const uint8_t*) {
  return Sad16(a1, b1);
}

int LumaRowSad(const uint8_t* a, const uint8_t* b) { return Sad16(a, b); }

// Sum of |p - mean| over `n8` 8-byte pieces, found by PSADBW against zero
// (the sum) and against the mean in every byte.
inline int Activity(const uint8_t* const* pieces, int n8, int shift) {
  const __m64 zero = _mm_setzero_si64();
  int sum = 0;
  for (int i = 0; i < n8; ++i) sum += _mm_cvtsi64_si32(_mm_sad_pu8(Load8(pieces[i]), zero));
  // `shift` must be the base-2 logarithm of the sample count, n8 * 8: 7 for 16 pieces, 6 for 8.
  // The added half rounds to nearest, so a sum of 1000 over 128 samples gives (1000 + 64) >> 7 =
  // 8.
  const int mean = (sum + (1 << (shift - 1))) >> shift;
  const __m64 m = _mm_set1_pi8(static_cast<char>(mean));
  int act = 0;
  for (int i = 0; i < n8; ++i) act += _mm_cvtsi64_si32(_mm_sad_pu8(Load8(pieces[i]), m));
  return act;
}

int LumaActivity(const uint8_t* p, ptrdiff_t s) {
  const uint8_t* pieces[16];
  for (int y = 0; y < 8; ++y) {
    pieces[2 * y] = p + y * s;
    pieces[2 * y + 1] = p + y * s + 8;
  }
  return Activity(pieces, 16, 7);
}

// Both planes share one mean, so a constant offset between them counts as activity. Flat planes of
// 100 and 140 have the mean 120 and give 64 * 20 = 1280.
int ChromaActivityYv12(const uint8_t* p1, const uint8_t* p2, ptrdiff_t s) {
  const uint8_t* pieces[8];
  for (int y = 0; y < 4; ++y) {
    pieces[2 * y] = p1 + y * s;
    pieces[2 * y + 1] = p2 + y * s;
  }
  return Activity(pieces, 8, 6);
}

int ChromaActivityNv12(const uint8_t* p1, const uint8_t*, ptrdiff_t s) {
  const uint8_t* pieces[8];
  for (int y = 0; y < 4; ++y) {
    pieces[2 * y] = p1 + y * s;
    pieces[2 * y + 1] = p1 + y * s + 8;
  }
  return Activity(pieces, 8, 6);
}

// Matches neighbouring lines with the same opposite shifts as Spatial, so a low cost means that
// averaging along `d` joins similar pixels.
int DirCost(const uint8_t* p, ptrdiff_t s, int d) {
  int cost = 0;
  for (int y = 0; y < 7; ++y) {
    const int row = Sad16(p + y * s + d, p + (y + 1) * s - d);
    // Squaring makes one bad line pair outweigh several slight ones: seven rows of 10 cost 700, a
    // single row of 70 costs 4900. A row is at most 16 * 255 = 4080, so seven squares still fit in
    // an int.
    cost += row * row;
  }
  return cost;
}

inline void AvgRow(uint8_t* d, const uint8_t* a, const uint8_t* b, int n) {
  int x = 0;
  for (; x + 8 <= n; x += 8) Store8(d + x, _mm_avg_pu8(Load8(a + x), Load8(b + x)));
  // The tail rounds up on a tie exactly as PAVGB does, so 10 and 13 give 12 in either loop.
  for (; x < n; ++x) d[x] = static_cast<uint8_t>((a[x] + b[x] + 1) >> 1);
}

void ChromaAvgYv12(uint8_t* d1, const uint8_t* a1, const uint8_t* b1, uint8_t* d2,
                   const uint8_t* a2, const uint8_t* b2, int cw) {
  AvgRow(d1, a1, b1, cw);
  AvgRow(d2, a2, b2, cw);
}

void ChromaAvgNv12(uint8_t* d1, const uint8_t* a1, const uint8_t* b1, uint8_t*, const uint8_t*,
                   const uint8_t*, int cw) {
  // `cw` counts chroma samples per component, and an interleaved row holds two bytes for each of
  // them.
  AvgRow(d1, a1, b1, 2 * cw);
}

void Emms() { _mm_empty(); }

}  // namespace

// Slots not assigned here, such as the vertical seam kernels, keep what the table already holds.
void kmad_InstallSse(KmadKernels* k, bool nv12) {
  k->spatial = Spatial;
  k->spatial_first_odd = SpatialFirstOdd;
  k->spatial_last_even = SpatialLastEven;
  k->luma_sad = LumaSad;
  k->luma_row_sads = LumaRowSads;
  k->chroma_sad = nv12 ? ChromaSadNv12 : ChromaSadYv12;
  k->chroma_row_sads = nv12 ? ChromaRowSadsNv12 : ChromaRowSadsYv12;
  k->chroma_row_sad = nv12 ? ChromaRowSadNv12 : ChromaRowSadYv12;
  k->luma_row_sad = LumaRowSad;
  k->luma_activity = LumaActivity;
  k->chroma_activity = nv12 ? ChromaActivityNv12 : ChromaActivityYv12;
  k->dir_cost = DirCost;
  k->chroma_avg = nv12 ? ChromaAvgNv12 : ChromaAvgYv12;
  // These kernels use MMX registers: the field must end with EMMS even when
  // the caller's mask left MMX itself out.
  k->end_simd = Emms;
}
