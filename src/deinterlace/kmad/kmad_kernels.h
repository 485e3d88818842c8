// The motion adaptive deinterlacer's pixel kernels.
//
// All pixel work goes through a table of 35 slots held in each context. The
// table starts with the portable kernels and SIMD kernels replace slots that
// the processor and the caller's mask allow; every replacement yields exactly
// the bytes and sums of the portable kernel it replaces.
//
// Conventions: a luma window is 16 pixels x 8 field rows, a chroma window 8
// pixels x 4 rows in each of the two 'YV12' planes or 16 bytes (8 Cb/Cr pairs)
// x 4 rows of the 'NV12' plane. Weighted kernels compute
// (new * a + old * b + 4) >> 3, averages (a + b + 1) >> 1.
#pragma once
#include <stddef.h>
#include <stdint.h>

// One row of a block placed into a row buffer: `dst` is the buffer at the
// block's first column, `src` the block's 16 luma pixels (chroma: 8 pixels,
// or 16 'NV12' bytes). Columns that overlap the left block are blended or
// kept depending on the slot.
typedef void (*KmadSeamRowFn)(uint8_t* dst, const uint8_t* src);

// Vertical seam between two block rows. `out` points to the output's missing
// line at the new block row's origin (stride `out_stride`), `prev` and `cur`
// to row 0 of the previous and the current row buffer (`pitch` apart),
// `bytes` is the row length and `delta` the distance in field rows between
// the previous and the current block row's origins, so that the previous
// buffer is read at the same field rows even where the last block row was
// moved up. Rows the previous buffer does not hold are left as written.
typedef void (*KmadVSeamFn)(uint8_t* out, ptrdiff_t out_stride, const uint8_t* prev,
                            const uint8_t* cur, ptrdiff_t pitch, int bytes, int delta);

// Spatial estimate of 8 missing field rows x 16 pixels along direction d:
// missing row i = (U[x + d] + L[x - d] + 1) >> 1 with L = `below` + i * s
// (the own row below missing row i) and U = L - s.
typedef void (*KmadSpatialFn)(uint8_t* dst, ptrdiff_t dst_stride, const uint8_t* below,
                              ptrdiff_t own_stride, int d);

// 16 x 8 luma SAD; once the running sum reaches `bound` after a row, that sum
// is returned at once.
typedef int (*KmadLumaSadFn)(const uint8_t* a, ptrdiff_t as, const uint8_t* b, ptrdiff_t bs,
                             int bound);
// The 8 row SADs (16 pixels each) of two luma windows.
typedef void (*KmadLumaRowSadsFn)(const uint8_t* a, ptrdiff_t as, const uint8_t* b,
                                  ptrdiff_t bs, int32_t out[8]);
// Chroma window SAD over both planes ('NV12': `a1`/`b1` only), early exit as above.
typedef int (*KmadChromaSadFn)(const uint8_t* a1, const uint8_t* a2, ptrdiff_t as,
                               const uint8_t* b1, const uint8_t* b2, ptrdiff_t bs, int bound);
// The 4 chroma row SADs of two chroma windows (both planes summed per row).
typedef void (*KmadChromaRowSadsFn)(const uint8_t* a1, const uint8_t* a2, ptrdiff_t as,
                                    const uint8_t* b1, const uint8_t* b2, ptrdiff_t bs,
                                    int32_t out[4]);
// SAD of one chroma row (both planes for 'YV12').
typedef int (*KmadChromaRowSadFn)(const uint8_t* a1, const uint8_t* a2, const uint8_t* b1,
                                  const uint8_t* b2);
// SAD of one 16-pixel luma row.
typedef int (*KmadLumaRowSadFn)(const uint8_t* a, const uint8_t* b);
// Luma activity of a 16 x 8 window: sum of |p - mean|, mean = (sum + 64) >> 7.
typedef int (*KmadLumaActivityFn)(const uint8_t* p, ptrdiff_t stride);
// Chroma activity: one joint mean over all 64 chroma samples of the window
// (both 'YV12' planes, or the 'NV12' pairs), mean = (sum + 32) >> 6.
typedef int (*KmadChromaActivityFn)(const uint8_t* p1, const uint8_t* p2, ptrdiff_t stride);
// Direction cost of a 16 x 8 own-field window: sum over the 7 row pairs of
// (sum over 16 columns of |upper[x + d] - lower[x - d]|) squared.
typedef int (*KmadDirCostFn)(const uint8_t* p, ptrdiff_t stride, int d);
// Line average of one missing chroma row from the own rows above (`a`) and
// below (`b`), for both planes; `cw` is the chroma width in pixels ('NV12'
// uses plane 1 only, 2 * cw bytes).
typedef void (*KmadChromaAvgFn)(uint8_t* d1, const uint8_t* a1, const uint8_t* b1, uint8_t* d2,
                                const uint8_t* a2, const uint8_t* b2, int cw);
typedef void (*KmadEndFn)(void);

struct KmadKernels {
  KmadSeamRowFn luma_seam_first;        // 0
  KmadSeamRowFn luma_seam_same8;        // 1
  KmadSeamRowFn luma_seam_ramp8;        // 2
  KmadSeamRowFn luma_seam_same12;       // 3
  KmadSeamRowFn luma_seam_ramp12;       // 4
  KmadSeamRowFn chroma_seam_first;      // 5
  KmadSeamRowFn chroma_seam_same8;      // 6
  KmadSeamRowFn chroma_seam_ramp8;      // 7
  KmadSeamRowFn chroma_seam_same12;     // 8
  KmadSeamRowFn chroma_seam_ramp12;     // 9
  KmadVSeamFn luma_vseam_first;         // 10
  KmadVSeamFn luma_vseam_step4;         // 11
  KmadVSeamFn luma_vseam_step6;         // 12
  KmadVSeamFn chroma_vseam_first;       // 13
  KmadVSeamFn chroma_vseam_step4;       // 14
  KmadVSeamFn chroma_vseam_step6;       // 15
  KmadSpatialFn spatial;                // 16
  KmadSpatialFn spatial_first_odd;      // 17
  KmadSpatialFn spatial_last_even;      // 18
  void* unused[5];                      // 19-23: never set, never called
  KmadLumaSadFn luma_sad;               // 24
  KmadLumaRowSadsFn luma_row_sads;      // 25
  KmadChromaSadFn chroma_sad;           // 26
  KmadChromaRowSadsFn chroma_row_sads;  // 27
  KmadChromaRowSadFn chroma_row_sad;    // 28
  KmadLumaRowSadFn luma_row_sad;        // 29
  KmadLumaActivityFn luma_activity;     // 30
  KmadChromaActivityFn chroma_activity; // 31
  KmadDirCostFn dir_cost;               // 32
  KmadChromaAvgFn chroma_avg;           // 33
  KmadEndFn end_simd;                   // 34
};
static_assert(sizeof(KmadKernels) == 35 * sizeof(void*), "35 kernel slots");

// kmad's own processor feature bits; only MMX, SSE and SSE2 choose kernels.
enum : uint32_t {
  KMAD_CPU_FPU = 0x1,
  KMAD_CPU_MMX = 0x2,
  KMAD_CPU_CMOV = 0x4,
  KMAD_CPU_SSE = 0x20,
  KMAD_CPU_SSE2 = 0x80,
  KMAD_CPU_HTT = 0x100,
  KMAD_CPU_SSE3 = 0x200,
  KMAD_CPU_SSSE3 = 0x4000,
  KMAD_CPU_SSE41 = 0x8000,
  KMAD_CPU_SSE42 = 0x10000,
};

// Fills `k` with the portable kernels of the layout ('NV12' when `nv12`).
void kmad_InitKernelsPortable(KmadKernels* k, bool nv12);
// Replaces slots with SIMD kernels allowed by `flags` (probe AND caller mask)
// for a picture `width` pixels wide.
void kmad_InitKernelsSimd(KmadKernels* k, uint32_t flags, int width, bool nv12);

// The SIMD sets, each in its own translation unit with its own flags.
void kmad_InstallMmx(KmadKernels* k, int width, bool nv12);
void kmad_InstallMmxNt(KmadKernels* k, int width, bool nv12);  // MMX with SSE stores
void kmad_InstallSse(KmadKernels* k, bool nv12);
void kmad_InstallSse2(KmadKernels* k, int width, bool nv12);
