/*
 * Fills the kernel table in layers, from portable rows up to AVX2, each layer overwriting only the
 * slots it has a faster row for. The first step sets every slot, so stopping at any later feature
 * test still leaves a complete table.
 */
#include "color/color_kernels.h"

void KaColor_InitKernels(KaColorDspTable* dsp, uint32_t cpu) {
  *dsp = KaColorDspTable{
      KaColor_EndSimdNone,
      KaColor_Yuv420ToYuy2Row,
      KaColor_Yuv420ToUyvyRow,
      KaColor_InterleaveChromaRow,
      KaColor_Yuv420ToRgb32Row,
      KaColor_Yuv420ToArgb32Row,
      KaColor_Yuv420ToRgb24Row,
      KaColor_Yuv420ToRgb555Row,
      KaColor_Yuv420ToRgb565Row,
      &KaColor_Yuy2Rows,
      &KaColor_UyvyRows,
      KaColor_DeinterleaveChromaRow,
      &KaColor_Rgb32Rows,
      KaColor_Rgb32ToYuy2Row,
      KaColor_Copy32SetAlphaRow,
      KaColor_Rgb32To24Row,
      KaColor_Copy32ClearAlphaRow,
      &KaColor_Rgb24Rows,
      KaColor_Rgb24To32Row,
      KaColor_Rgb24To32AlphaRow,
      &KaColor_Rgb555Rows,
      &KaColor_Rgb565Rows,
      &KaColor_Pal1Rows,
      KaColor_Pal1To32Row,
      KaColor_Pal1To24Row,
      &KaColor_Pal4Rows,
      KaColor_Pal4To32Row,
      KaColor_Pal4To24Row,
      &KaColor_Pal8Rows,
      KaColor_Pal8To32Row,
      KaColor_Pal8To24Row,
      KaColor_PaletteToYuvLut,
  };
  // The features are nested: a word with bit 26 but not bit 23 keeps the portable rows throughout.
  if (!(cpu & kKaColorCpuMmx)) return;
  // MMX registers overlay the x87 stack, so this entry must change together with the rows below.
  // It also stays in place under SSE2 and AVX2, where slots such as yuv420ToRgb24 remain MMX.
  dsp->endSimd = KaColor_Emms;
  dsp->yuv420ToYuy2 = KaColor_Yuv420ToYuy2Row_MMX;
  dsp->yuv420ToUyvy = KaColor_Yuv420ToUyvyRow_MMX;
  dsp->interleaveChroma = KaColor_InterleaveChromaRow_MMX;
  dsp->yuv420ToRgb32 = KaColor_Yuv420ToRgb32Row_MMX;
  dsp->yuv420ToArgb32 = KaColor_Yuv420ToArgb32Row_MMX;
  dsp->yuv420ToRgb24 = KaColor_Yuv420ToRgb24Row_MMX;
  dsp->yuv420ToRgb555 = KaColor_Yuv420ToRgb555Row_MMX;
  dsp->yuv420ToRgb565 = KaColor_Yuv420ToRgb565Row_MMX;
  dsp->deinterleaveChroma = KaColor_DeinterleaveChromaRow_MMX;
  dsp->rgb32Rows = &KaColor_Rgb32Rows_MMX;
  dsp->rgb32ToYuy2 = KaColor_Rgb32ToYuy2Row_MMX;
  dsp->rgb24Rows = &KaColor_Rgb24Rows_MMX;
  dsp->rgb555Rows = &KaColor_Rgb555Rows_MMX;
  dsp->rgb565Rows = &KaColor_Rgb565Rows_MMX;
  if (!(cpu & kKaColorCpuSse2)) return;
  // The SSE2 rows write the portable bytes; the rows they replace were MMX
  // or portable only.
  dsp->yuv420ToRgb32 = KaColor_Yuv420ToRgb32Row_SSE2;
  dsp->yuv420ToArgb32 = KaColor_Yuv420ToArgb32Row_SSE2;
  dsp->yuy2Rows = &KaColor_Yuy2Rows_SSE2;
  dsp->uyvyRows = &KaColor_UyvyRows_SSE2;
  // AVX2 rows pass their leftover pixels to the SSE2 rows, hence the order of the tests. A width
  // of 50 gives 32 pixels to AVX2, 16 to SSE2 and 2 to portable code.
  if (!(cpu & kKaColorCpuAvx2)) return;
  dsp->yuv420ToRgb32 = KaColor_Yuv420ToRgb32Row_AVX2;
  dsp->yuv420ToArgb32 = KaColor_Yuv420ToArgb32Row_AVX2;
}
