// Row kernels of the colour converters and the per-context table that holds
// them. Converters never call a kernel by name: they fill a KaColorRowContext
// and call the table entry, so the same line walk runs portable or MMX rows.
#pragma once
#include <stdint.h>

#include "color/color_matrix.h"

// Sixteen 32-bit words handed to every row kernel; zeroed by the converter,
// which then sets what its kernels read.
struct KaColorRowContext {
  uint8_t* dst[3];                // destination lines: luma (or packed), Cb, Cr; NV12: luma, pairs
  const uint8_t* src[3];          // source lines: luma (or packed), Cb, Cr; NV12: luma, pairs
  const ColorCoefficients* coef;  // the context's working coefficients
  uint8_t* palette;               // the context's 256-entry palette table
  int32_t dstStride[3];           // two-line kernels reach the second luma line with dstStride[0]
  int32_t srcStride[3];           // two-line kernels reach the second source line with srcStride[0]
  int32_t width;                  // pixels (palette table builder: entries)
  uint32_t alpha;                 // 0 or 0xFFFFFFFF; the alpha byte is its low byte
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(KaColorRowContext) == 64, "sixteen 32-bit words");
#endif

typedef void (*KaColorRowKernel)(const KaColorRowContext* rc);

// Two-line kernels of one source format for conversion to 4:2:0 or grey:
// each reads source lines L0 and L1, writes luma lines D0 and D1 and one Cb
// and one Cr line (chroma averaged over the 2 x 2 blocks), or part of that.
enum KaColorRowSlot {
  kRowsPair = 0,           // 0 and 1: both luma lines and chroma
  kRowsOddLuma = 2,        // luma of L1 only
  kRowsOddLumaChroma = 3,  // luma of L1 and chroma
  kRowsEvenLumaChroma = 4, // luma of L0 and chroma
  kRowsEvenLuma = 5,       // luma of L0 only
  kRowsLumaPair = 6,       // 6 and 7: both luma lines, no chroma
};
struct KaColorRowTable {
  KaColorRowKernel kernel[8];
};

// One entry per slot, in this order; entry 0 runs after every conversion.
struct KaColorDspTable {
  void (*endSimd)();                     // 0: clears the MMX state (EMMS) where MMX ran
  KaColorRowKernel yuv420ToYuy2;         // 1
  KaColorRowKernel yuv420ToUyvy;         // 2
  KaColorRowKernel interleaveChroma;     // 3
  KaColorRowKernel yuv420ToRgb32;        // 4
  KaColorRowKernel yuv420ToArgb32;       // 5
  KaColorRowKernel yuv420ToRgb24;        // 6
  KaColorRowKernel yuv420ToRgb555;       // 7
  KaColorRowKernel yuv420ToRgb565;       // 8
  const KaColorRowTable* yuy2Rows;       // 9
  const KaColorRowTable* uyvyRows;       // 10
  KaColorRowKernel deinterleaveChroma;   // 11
  const KaColorRowTable* rgb32Rows;      // 12
  KaColorRowKernel rgb32ToYuy2;          // 13
  KaColorRowKernel copy32SetAlpha;       // 14
  KaColorRowKernel rgb32To24;            // 15
  KaColorRowKernel copy32ClearAlpha;     // 16
  const KaColorRowTable* rgb24Rows;      // 17
  KaColorRowKernel rgb24To32;            // 18
  KaColorRowKernel rgb24To32Alpha;       // 19
  const KaColorRowTable* rgb555Rows;     // 20
  const KaColorRowTable* rgb565Rows;     // 21
  const KaColorRowTable* pal1Rows;       // 22
  KaColorRowKernel pal1To32;             // 23
  KaColorRowKernel pal1To24;             // 24
  const KaColorRowTable* pal4Rows;       // 25
  KaColorRowKernel pal4To32;             // 26
  KaColorRowKernel pal4To24;             // 27
  const KaColorRowTable* pal8Rows;       // 28
  KaColorRowKernel pal8To32;             // 29
  KaColorRowKernel pal8To24;             // 30
  KaColorRowKernel paletteToYuvLut;  // 31: palette (src[0], width entries) to Y, Cb, Cr (palette)
};
static_assert(sizeof(KaColorDspTable) == 32 * sizeof(void*), "32 entries");

// The processor features that select the MMX kernels (CPUID leaf 1 EDX bit
// 23), on top of them the SSE2 ones (bit 26), and on top of those the AVX2
// ones (bit 30, reserved in leaf 1 EDX; KaColor_DetectCpu sets it where
// AVX2 runs).
constexpr uint32_t kKaColorCpuMmx = 1u << 23;
constexpr uint32_t kKaColorCpuSse2 = 1u << 26;
constexpr uint32_t kKaColorCpuAvx2 = 1u << 30;

// Portable kernels everywhere, then MMX ones where `cpu` has bit 23, then
// SSE2 ones where it has bits 23 and 26, then AVX2 ones where it also has
// bit 30.
void KaColor_InitKernels(KaColorDspTable* dsp, uint32_t cpu);

// Portable kernels (color_rows_*.cpp).
void KaColor_EndSimdNone();
void KaColor_Yuv420ToYuy2Row(const KaColorRowContext* rc);
void KaColor_Yuv420ToUyvyRow(const KaColorRowContext* rc);
void KaColor_InterleaveChromaRow(const KaColorRowContext* rc);
void KaColor_DeinterleaveChromaRow(const KaColorRowContext* rc);
void KaColor_Yuv420ToRgb32Row(const KaColorRowContext* rc);
void KaColor_Yuv420ToArgb32Row(const KaColorRowContext* rc);
void KaColor_Yuv420ToRgb24Row(const KaColorRowContext* rc);
void KaColor_Yuv420ToRgb555Row(const KaColorRowContext* rc);
void KaColor_Yuv420ToRgb565Row(const KaColorRowContext* rc);
void KaColor_Rgb32ToYuy2Row(const KaColorRowContext* rc);
void KaColor_Copy32SetAlphaRow(const KaColorRowContext* rc);
void KaColor_Copy32ClearAlphaRow(const KaColorRowContext* rc);
void KaColor_Rgb32To24Row(const KaColorRowContext* rc);
void KaColor_Rgb24To32Row(const KaColorRowContext* rc);
void KaColor_Rgb24To32AlphaRow(const KaColorRowContext* rc);
void KaColor_Pal1To32Row(const KaColorRowContext* rc);
void KaColor_Pal4To32Row(const KaColorRowContext* rc);
void KaColor_Pal8To32Row(const KaColorRowContext* rc);
void KaColor_Pal1To24Row(const KaColorRowContext* rc);
void KaColor_Pal4To24Row(const KaColorRowContext* rc);
void KaColor_Pal8To24Row(const KaColorRowContext* rc);
void KaColor_PaletteToYuvLut(const KaColorRowContext* rc);
extern const KaColorRowTable KaColor_Yuy2Rows, KaColor_UyvyRows, KaColor_Rgb32Rows,
    KaColor_Rgb24Rows, KaColor_Rgb555Rows, KaColor_Rgb565Rows, KaColor_Pal1Rows,
    KaColor_Pal4Rows, KaColor_Pal8Rows;

// MMX kernels (color_rows_*_mmx.cpp).
void KaColor_Emms();
void KaColor_Yuv420ToYuy2Row_MMX(const KaColorRowContext* rc);
void KaColor_Yuv420ToUyvyRow_MMX(const KaColorRowContext* rc);
void KaColor_InterleaveChromaRow_MMX(const KaColorRowContext* rc);
void KaColor_DeinterleaveChromaRow_MMX(const KaColorRowContext* rc);
void KaColor_Yuv420ToRgb32Row_MMX(const KaColorRowContext* rc);
void KaColor_Yuv420ToArgb32Row_MMX(const KaColorRowContext* rc);
void KaColor_Yuv420ToRgb24Row_MMX(const KaColorRowContext* rc);
void KaColor_Yuv420ToRgb555Row_MMX(const KaColorRowContext* rc);
void KaColor_Yuv420ToRgb565Row_MMX(const KaColorRowContext* rc);
void KaColor_Rgb32ToYuy2Row_MMX(const KaColorRowContext* rc);
extern const KaColorRowTable KaColor_Rgb32Rows_MMX, KaColor_Rgb24Rows_MMX, KaColor_Rgb555Rows_MMX,
    KaColor_Rgb565Rows_MMX;

// SSE2 kernels (color_rows_sse2.cpp).
void KaColor_Yuv420ToRgb32Row_SSE2(const KaColorRowContext* rc);
void KaColor_Yuv420ToArgb32Row_SSE2(const KaColorRowContext* rc);
extern const KaColorRowTable KaColor_Yuy2Rows_SSE2, KaColor_UyvyRows_SSE2;

// AVX2 kernels (color_rows_avx2.cpp).
void KaColor_Yuv420ToRgb32Row_AVX2(const KaColorRowContext* rc);
void KaColor_Yuv420ToArgb32Row_AVX2(const KaColorRowContext* rc);
