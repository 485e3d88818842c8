// The kernel table: portable kernels first, then the SIMD kernels that the
// processor's CPUID leaf 1 EDX bits allow (MMX, integer SSE on MMX registers,
// CMOV). No other test: the bits alone decide.
#include "superres/superres_dsp.h"

void SuperRes2xInitKernelsSimd(SuperRes2xDspTable* dsp, uint32_t edx) {
  if (edx & kSrCpuMmx) {
    dsp->blendBlockH = SuperRes2xBlendBlockH_MMX;
    dsp->copyBlock = SuperRes2xCopyBlock_MMX;
    dsp->endSimd = SuperRes2xEmms;
    dsp->interpV = SuperRes2xInterpV_MMX;
    dsp->interpH = SuperRes2xInterpH_MMX;
    dsp->composeGrid = SuperRes2xComposeGrid_MMX;
    dsp->composeInterpolated = SuperRes2xComposeInterpolated_MMX;
  }
  // The integer SSE kernels work on MMX registers, which the end-of-SIMD
  // call empties.
  if (edx & kSrCpuSse) {
    dsp->endSimd = SuperRes2xEmms;
    dsp->blendBand = SuperRes2xBlendBand_SSE;
    dsp->dirCostH = SuperRes2xDirCostH_SSE;
    dsp->dirCostV = SuperRes2xDirCostV_SSE;
    dsp->sharpenV = SuperRes2xSharpenV_SSE;
    dsp->sharpenH = SuperRes2xSharpenH_SSE;
  }
  if (edx & kSrCpuCmov) {
    dsp->median[6] = SuperRes2xMedian6_CMOV;
    dsp->median[8] = SuperRes2xMedian8_CMOV;
  }
}

void SuperRes2xInitTable2Sse(SuperRes2xDspTable* dsp, uint32_t edx) {
  if (edx & kSrCpuSse) {
    dsp->endSimd = SuperRes2xEmms;
    dsp->sad3 = SuperRes2xSad3_SSE;
    dsp->sadQuad = SuperRes2xSadQuad_SSE;
    dsp->ssd4x4 = SuperRes2xSsd4x4_SSE;
    dsp->quadVariance = SuperRes2xQuadVariance_SSE;
  }
}

void SuperRes2xFillTable(SuperRes2xDspTable* dsp, uint32_t edx) {
  SuperRes2xInitKernelsC(dsp);
  SuperRes2xInitTable2C(dsp);
  SuperRes2xInitKernelsSimd(dsp, edx);
  SuperRes2xInitTable2Sse(dsp, edx);
}
