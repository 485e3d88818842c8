// Portable kernels of the motion adaptive deinterlacer; the reference that
// every SIMD kernel must match byte for byte.
#include <stdlib.h>
#include <string.h>

#include "deinterlace/kmad/kmad_kernels.h"

namespace {

// The weight a counts eighths of the new value: 8 returns it unchanged and 0 returns the old one.
// New 100 over old 20 with a = 3 gives (300 + 100 + 4) >> 3 = 50. For a in 0 to 8 the result stays
// within 0 to 255, so the cast loses nothing. Two equal inputs come back unchanged at any such
// weight.
inline uint8_t Weigh(int new_value, int old_value, int a) {
  return static_cast<uint8_t>((new_value * a + old_value * (8 - a) + 4) >> 3);
}

// Blends the first `n` columns (each weight used for `repeat` bytes in a row)
// and copies the columns from `n * repeat` up to `bytes`.
inline void RampRow(uint8_t* dst, const uint8_t* src, const int* weights, int n, int repeat,
                    int bytes) {
  int x = 0;
  // dst is an input as well as the output here: these columns must already hold the left block's
  // pixels, so blocks have to be placed from left to right.
  for (int i = 0; i < n; ++i)
    for (int r = 0; r < repeat; ++r, ++x) dst[x] = Weigh(src[x], dst[x], weights[i]);
  memcpy(dst + x, src + x, bytes - x);
}

// Weights of the new block across an overlap. Entries at mirrored positions add up to 8 in all
// three tables, so the fade treats both blocks alike.
const int kRamp8[8] = {1, 2, 3, 4, 4, 5, 6, 7};
const int kRamp4[4] = {1, 3, 5, 7};
const int kRamp2[2] = {3, 5};

void LumaSeamFirst(uint8_t* dst, const uint8_t* src) { memcpy(dst, src, 16); }
// The "same" kernels skip the overlap instead of blending it. When both blocks take the row from
// the same source and vector, the left block has already stored identical bytes there, and a blend
// would return them unchanged. This holds only at the regular block distance; the caller uses the
// ramp for a block off the grid.
void LumaSeamSame8(uint8_t* dst, const uint8_t* src) { memcpy(dst + 8, src + 8, 8); }
void LumaSeamRamp8(uint8_t* dst, const uint8_t* src) { RampRow(dst, src, kRamp8, 8, 1, 16); }
void LumaSeamSame12(uint8_t* dst, const uint8_t* src) { memcpy(dst + 4, src + 4, 12); }
void LumaSeamRamp12(uint8_t* dst, const uint8_t* src) { RampRow(dst, src, kRamp4, 4, 1, 16); }

void ChromaSeamFirstYv12(uint8_t* dst, const uint8_t* src) { memcpy(dst, src, 8); }
void ChromaSeamSame8Yv12(uint8_t* dst, const uint8_t* src) { memcpy(dst + 4, src + 4, 4); }
void ChromaSeamRamp8Yv12(uint8_t* dst, const uint8_t* src) { RampRow(dst, src, kRamp4, 4, 1, 8); }
void ChromaSeamSame12Yv12(uint8_t* dst, const uint8_t* src) { memcpy(dst + 2, src + 2, 6); }
// Blocks 12 luma columns apart are 6 chroma pixels apart, so 8-pixel chroma blocks share just 2
// columns.
void ChromaSeamRamp12Yv12(uint8_t* dst, const uint8_t* src) { RampRow(dst, src, kRamp2, 2, 1, 8); }

void ChromaSeamFirstNv12(uint8_t* dst, const uint8_t* src) { memcpy(dst, src, 16); }
void ChromaSeamSame8Nv12(uint8_t* dst, const uint8_t* src) { memcpy(dst + 8, src + 8, 8); }
// A repeat of 2 gives both bytes of a Cb/Cr pair the same weight; 4 weights thus cover the 8
// overlapping bytes.
void ChromaSeamRamp8Nv12(uint8_t* dst, const uint8_t* src) { RampRow(dst, src, kRamp4, 4, 2, 16); }
void ChromaSeamSame12Nv12(uint8_t* dst, const uint8_t* src) { memcpy(dst + 4, src + 4, 12); }
void ChromaSeamRamp12Nv12(uint8_t* dst, const uint8_t* src) { RampRow(dst, src, kRamp2, 2, 2, 16); }

inline void BlendRow(uint8_t* out, const uint8_t* cur, const uint8_t* prev, int bytes, int a) {
  for (int x = 0; x < bytes; ++x) out[x] = Weigh(cur[x], prev[x], a);
}

// prev is ignored and may be null. The caller uses this kernel for the top 4 lines, and again for
// the bottom 4 with cur advanced to buffer row 4, since no neighbouring block row overlaps either.
void VSeamCopy4(uint8_t* out, ptrdiff_t os, const uint8_t*, const uint8_t* cur, ptrdiff_t pitch,
                int bytes, int) {
  for (int i = 0; i < 4; ++i) memcpy(out + i * os, cur + i * pitch, bytes);
}

// At the regular delta of 4, rows 4-7 of the previous buffer fade into rows 0-3 of the current
// one. Rows 4-7 of the current buffer are left for the next call or the final copy. A buffer holds
// 8 rows, so delta must not exceed 4.
void VSeamStep4(uint8_t* out, ptrdiff_t os, const uint8_t* prev, const uint8_t* cur,
                ptrdiff_t pitch, int bytes, int delta) {
  for (int i = 0; i < 4; ++i)
    BlendRow(out + i * os, cur + i * pitch, prev + (delta + i) * pitch, bytes, kRamp4[i]);
}

void VSeamStep6(uint8_t* out, ptrdiff_t os, const uint8_t* prev, const uint8_t* cur,
                ptrdiff_t pitch, int bytes, int delta) {
  // With delta 6 the previous call stopped at its row 3, so its rows 4 and 5 are still due and go
  // just above the new origin. A last block row that was moved up can have a smaller delta: at 1,
  // row -1 does not exist and is skipped, and only row 0 is copied.
  for (int i = -2; i < 0; ++i)
    if (delta + i >= 0) memcpy(out + i * os, prev + (delta + i) * pitch, bytes);
  // Only two rows overlap at this distance: previous rows 6 and 7 with current rows 0 and 1.
  for (int i = 0; i < 2; ++i)
    BlendRow(out + i * os, cur + i * pitch, prev + (delta + i) * pitch, bytes, kRamp2[i]);
  for (int i = 2; i < 4; ++i) memcpy(out + i * os, cur + i * pitch, bytes);
}

void ChromaVSeamCopy2(uint8_t* out, ptrdiff_t os, const uint8_t*, const uint8_t* cur,
                      ptrdiff_t pitch, int bytes, int) {
  for (int i = 0; i < 2; ++i) memcpy(out + i * os, cur + i * pitch, bytes);
}

void ChromaVSeamStep4(uint8_t* out, ptrdiff_t os, const uint8_t* prev, const uint8_t* cur,
                      ptrdiff_t pitch, int bytes, int delta) {
  for (int i = 0; i < 2; ++i)
    BlendRow(out + i * os, cur + i * pitch, prev + (delta + i) * pitch, bytes, kRamp2[i]);
}

// The regular delta is 3: previous row 2 fills the line above the origin, row 3 is mixed half and
// half with current row 0, and current row 1 is copied. A delta of 0 has no earlier row to copy.
void ChromaVSeamStep6(uint8_t* out, ptrdiff_t os, const uint8_t* prev, const uint8_t* cur,
                      ptrdiff_t pitch, int bytes, int delta) {
  if (delta >= 1) memcpy(out - os, prev + (delta - 1) * pitch, bytes);
  BlendRow(out, cur, prev + delta * pitch, bytes, 4);
  memcpy(out + os, cur + pitch, bytes);
}

// The two rows are read in opposite directions: with d = 2, column 5 averages upper[7] and
// lower[3]. Both rows therefore need |d| readable pixels beyond the 16 columns.
inline void SpatialRow(uint8_t* dst, const uint8_t* upper, const uint8_t* lower, int d) {
  for (int x = 0; x < 16; ++x)
    dst[x] = static_cast<uint8_t>((upper[x + d] + lower[x - d] + 1) >> 1);
}

// Row 0 reads one own row before below, so that row must exist; the two variants that follow avoid
// such reads at the field's ends.
void Spatial(uint8_t* dst, ptrdiff_t ds, const uint8_t* below, ptrdiff_t s, int d) {
  for (int i = 0; i < 8; ++i) SpatialRow(dst + i * ds, below + (i - 1) * s, below + i * s, d);
}

// Missing row 0 is a plain copy of the own row beneath it, and nothing before below is read.
void SpatialFirstOdd(uint8_t* dst, ptrdiff_t ds, const uint8_t* below, ptrdiff_t s, int d) {
  memcpy(dst, below, 16);
  for (int i = 1; i < 8; ++i) SpatialRow(dst + i * ds, below + (i - 1) * s, below + i * s, d);
}

// Missing row 7 repeats own row 6, the one above it, so below + 7 * s is never read.
void SpatialLastEven(uint8_t* dst, ptrdiff_t ds, const uint8_t* below, ptrdiff_t s, int d) {
  for (int i = 0; i < 7; ++i) SpatialRow(dst + i * ds, below + (i - 1) * s, below + i * s, d);
  memcpy(dst + 7 * ds, below + 6 * s, 16);
}

inline int RowSad(const uint8_t* a, const uint8_t* b, int n) {
  int sum = 0;
  for (int x = 0; x < n; ++x) sum += abs(a[x] - b[x]);
  return sum;
}

int LumaSad(const uint8_t* a, ptrdiff_t as, const uint8_t* b, ptrdiff_t bs, int bound) {
  int sum = 0;
  for (int y = 0; y < 8; ++y) {
    sum += RowSad(a + y * as, b + y * bs, 16);
    // A result at or above bound is only a partial sum, good for rejecting a candidate but not for
    // ranking it. With 100 per row and bound 250, the call returns 300 after three rows, not 800.
    if (sum >= bound) return sum;
  }
  return sum;
}

void LumaRowSads(const uint8_t* a, ptrdiff_t as, const uint8_t* b, ptrdiff_t bs, int32_t out[8]) {
  for (int y = 0; y < 8; ++y) out[y] = RowSad(a + y * as, b + y * bs, 16);
}

int ChromaSadYv12(const uint8_t* a1, const uint8_t* a2, ptrdiff_t as, const uint8_t* b1,
                  const uint8_t* b2, ptrdiff_t bs, int bound) {
  int sum = 0;
  for (int y = 0; y < 4; ++y) {
    // Both planes are added before the test, so the exit falls after the same row, with the same
    // sum, as for interleaved samples.
    sum += RowSad(a1 + y * as, b1 + y * bs, 8) + RowSad(a2 + y * as, b2 + y * bs, 8);
    if (sum >= bound) return sum;
  }
  return sum;
}

int ChromaSadNv12(const uint8_t* a1, const uint8_t*, ptrdiff_t as, const uint8_t* b1,
                  const uint8_t*, ptrdiff_t bs, int bound) {
  int sum = 0;
  for (int y = 0; y < 4; ++y) {
    sum += RowSad(a1 + y * as, b1 + y * bs, 16);
    if (sum >= bound) return sum;
  }
  return sum;
}

void ChromaRowSadsYv12(const uint8_t* a1, const uint8_t* a2, ptrdiff_t as, const uint8_t* b1,
                       const uint8_t* b2, ptrdiff_t bs, int32_t out[4]) {
  for (int y = 0; y < 4; ++y)
    out[y] = RowSad(a1 + y * as, b1 + y * bs, 8) + RowSad(a2 + y * as, b2 + y * bs, 8);
}

void ChromaRowSadsNv12(const uint8_t* a1, const uint8_t*, ptrdiff_t as, const uint8_t* b1,
                       const uint8_t*, ptrdiff_t bs, int32_t out[4]) {
  for (int y = 0; y < 4; ++y) out[y] = RowSad(a1 + y * as, b1 + y * bs, 16);
}

int ChromaRowSadYv12(const uint8_t* a1, const uint8_t* a2, const uint8_t* b1, const uint8_t* b2) {
  return RowSad(a1, b1, 8) + RowSad(a2, b2, 8);
}

int ChromaRowSadNv12(const uint8_t* a1, const uint8_t*, const uint8_t* b1, const uint8_t*) {
  return RowSad(a1, b1, 16);
}

int LumaRowSad(const uint8_t* a, const uint8_t* b) { return RowSad(a, b, 16); }

// Sum of |p - mean| over `rows` rows of `n` bytes, in one or two planes.
inline int Activity(const uint8_t* const* planes, int count, ptrdiff_t stride, int rows, int n,
                    int shift) {
  int sum = 0;
  for (int p = 0; p < count; ++p)
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < n; ++x) sum += planes[p][y * stride + x];
  // 1 << shift must equal the number of samples, 128 for luma and 64 for chroma. The added half
  // rounds to nearest: a luma sum of 12864 (100.5 per pixel) gives 101.
  const int mean = (sum + (1 << (shift - 1))) >> shift;
  int act = 0;
  for (int p = 0; p < count; ++p)
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < n; ++x) act += abs(planes[p][y * stride + x] - mean);
  return act;
}

int LumaActivity(const uint8_t* p, ptrdiff_t stride) { return Activity(&p, 1, stride, 8, 16, 7); }

// As the mean is shared, a flat window can still score: Cb 100 and Cr 140 throughout give mean 120
// and activity 64 * 20 = 1280.
int ChromaActivityYv12(const uint8_t* p1, const uint8_t* p2, ptrdiff_t stride) {
  const uint8_t* planes[2] = {p1, p2};
  return Activity(planes, 2, stride, 4, 8, 6);
}

int ChromaActivityNv12(const uint8_t* p1, const uint8_t*, ptrdiff_t stride) {
  return Activity(&p1, 1, stride, 4, 16, 6);
}

int DirCost(const uint8_t* p, ptrdiff_t stride, int d) {
  int cost = 0;
  for (int y = 0; y < 7; ++y) {
    const uint8_t* upper = p + y * stride;
    const uint8_t* lower = upper + stride;
    int row = 0;
    for (int x = 0; x < 16; ++x) row += abs(upper[x + d] - lower[x - d]);
    // Squaring makes one bad row pair cost more than the same error spread out: 40 in one row adds
    // 1600, 20 in each of two rows 800. The largest total, 7 * 4080 * 4080, still fits a 32-bit
    // int.
    cost += row * row;
  }
  return cost;
}

inline void AverageRow(uint8_t* d, const uint8_t* a, const uint8_t* b, int n) {
  for (int x = 0; x < n; ++x) d[x] = static_cast<uint8_t>((a[x] + b[x] + 1) >> 1);
}

void ChromaAvgYv12(uint8_t* d1, const uint8_t* a1, const uint8_t* b1, uint8_t* d2,
                   const uint8_t* a2, const uint8_t* b2, int cw) {
  AverageRow(d1, a1, b1, cw);
  AverageRow(d2, a2, b2, cw);
}

void ChromaAvgNv12(uint8_t* d1, const uint8_t* a1, const uint8_t* b1, uint8_t*, const uint8_t*,
                   const uint8_t*, int cw) {
  AverageRow(d1, a1, b1, 2 * cw);
}

// Keeps the slot callable when no MMX kernel is installed; kmad_InstallMmx puts the call to
// _mm_empty here.
void EndNothing() {}

}  // namespace

void kmad_InitKernelsPortable(KmadKernels* k, bool nv12) {
  // Clears the unused slots too. This function must run before kmad_InitKernelsSimd, because the
  // MMX installer, for one, sets only some of the slots and relies on the rest being filled.
  memset(k, 0, sizeof *k);
  k->luma_seam_first = LumaSeamFirst;
  k->luma_seam_same8 = LumaSeamSame8;
  k->luma_seam_ramp8 = LumaSeamRamp8;
  k->luma_seam_same12 = LumaSeamSame12;
  k->luma_seam_ramp12 = LumaSeamRamp12;
  k->chroma_seam_first = nv12 ? ChromaSeamFirstNv12 : ChromaSeamFirstYv12;
  k->chroma_seam_same8 = nv12 ? ChromaSeamSame8Nv12 : ChromaSeamSame8Yv12;
  k->chroma_seam_ramp8 = nv12 ? ChromaSeamRamp8Nv12 : ChromaSeamRamp8Yv12;
  k->chroma_seam_same12 = nv12 ? ChromaSeamSame12Nv12 : ChromaSeamSame12Yv12;
  k->chroma_seam_ramp12 = nv12 ? ChromaSeamRamp12Nv12 : ChromaSeamRamp12Yv12;
  k->luma_vseam_first = VSeamCopy4;
  k->luma_vseam_step4 = VSeamStep4;
  k->luma_vseam_step6 = VSeamStep6;
  // The chroma seam rows are plain byte rows in both layouts: the row length
  // parameter covers the difference.
  k->chroma_vseam_first = ChromaVSeamCopy2;
  k->chroma_vseam_step4 = ChromaVSeamStep4;
  k->chroma_vseam_step6 = ChromaVSeamStep6;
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
  k->end_simd = EndNothing;
}

void kmad_InitKernelsSimd(KmadKernels* k, uint32_t flags, int width, bool nv12) {
  // MMX kernels with non-temporal stores need SSE's MOVNTQ: they only go in
  // when both are present, never on a plain MMX processor.
  if (flags & KMAD_CPU_MMX) {
    // Order matters: a slot set by several installers keeps the last one's kernel.
    kmad_InstallMmx(k, width, nv12);
    if (flags & KMAD_CPU_SSE) kmad_InstallMmxNt(k, width, nv12);
  }
  // Tested apart from the MMX bit, so a mask that clears MMX still lets these sets in.
  if (flags & KMAD_CPU_SSE) kmad_InstallSse(k, nv12);
  if (flags & KMAD_CPU_SSE2) kmad_InstallSse2(k, width, nv12);
}
