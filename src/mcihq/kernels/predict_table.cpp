// Fills of the prediction table: the portable kernels of the context's format,
// then the MMX, SSE and SSE2 levels that its effective feature word allows.
// No slot is written by two levels, so their order does not matter.
#include "mcihq/mcihq_context.h"

extern "C" {

// Sets every luma slot whatever the format, and the chroma slots only for YV12 or NV12; with
// another fourcc the chroma slots keep what they held. It must run before
// MciHqInitPredictTableSimd: run afterwards, it would put the portable kernels back over the
// faster ones.
void MciHqInitPredictTable(MciHqContext* c) {
  MciHqPredictTable& t = c->predict;
  // The position in this list is the slot number, so the entries must stay in numeric order.
  const MciHqPredLumaFn luma[16] = {
      MciHqPredLuma0_C,  MciHqPredLuma1_C,  MciHqPredLuma2_C,  MciHqPredLuma3_C,
      MciHqPredLuma4_C,  MciHqPredLuma5_C,  MciHqPredLuma6_C,  MciHqPredLuma7_C,
      MciHqPredLuma8_C,  MciHqPredLuma9_C,  MciHqPredLuma10_C, MciHqPredLuma11_C,
      MciHqPredLuma12_C, MciHqPredLuma13_C, MciHqPredLuma14_C, MciHqPredLuma15_C};
  for (int i = 0; i < 16; ++i) t.predLuma[i] = luma[i];
  t.storeLuma = MciHqStoreLuma_C;
  t.storeLumaAvg = MciHqStoreLumaAvg_C;
  t.storeLumaRamp = MciHqStoreLumaRamp_C;
  t.storeLumaAvgRamp = MciHqStoreLumaAvgRamp_C;
  t.flushLumaFirst = MciHqFlushLumaFirst_C;
  t.flushLuma = MciHqFlushLuma_C;

  // Both layouts fill the same slots with functions of one signature per slot, so code that calls
  // through the table need not test the format again.
  if (c->fourcc == MCIHQ_FOURCC_YV12) {
    t.predChroma[0] = MciHqPredChroma0_C_YV12;
    t.predChroma[1] = MciHqPredChroma1_C_YV12;
    t.predChroma[2] = MciHqPredChroma2_C_YV12;
    t.predChroma[3] = MciHqPredChroma3_C_YV12;
    t.storeChroma = MciHqStoreChroma_C_YV12;
    t.storeChromaAvg = MciHqStoreChromaAvg_C_YV12;
    t.storeChromaRamp = MciHqStoreChromaRamp_C_YV12;
    t.storeChromaAvgRamp = MciHqStoreChromaAvgRamp_C_YV12;
    t.flushChromaFirst = MciHqFlushChromaFirst_C_YV12;
    t.flushChroma = MciHqFlushChroma_C_YV12;
    t.fillChromaEdge = MciHqFillChromaEdge_C_YV12;
    t.copyChromaRow = MciHqCopyChromaRow_C_YV12;
  } else if (c->fourcc == MCIHQ_FOURCC_NV12) {
    t.predChroma[0] = MciHqPredChroma0_C_NV12;
    t.predChroma[1] = MciHqPredChroma1_C_NV12;
    t.predChroma[2] = MciHqPredChroma2_C_NV12;
    t.predChroma[3] = MciHqPredChroma3_C_NV12;
    t.storeChroma = MciHqStoreChroma_C_NV12;
    t.storeChromaAvg = MciHqStoreChromaAvg_C_NV12;
    t.storeChromaRamp = MciHqStoreChromaRamp_C_NV12;
    t.storeChromaAvgRamp = MciHqStoreChromaAvgRamp_C_NV12;
    t.flushChromaFirst = MciHqFlushChromaFirst_C_NV12;
    t.flushChroma = MciHqFlushChroma_C_NV12;
    t.fillChromaEdge = MciHqFillChromaEdge_C_NV12;
    t.copyChromaRow = MciHqCopyChromaRow_C_NV12;
  }
}

// Replaces slots one by one and leaves the rest alone, so the table must already hold the portable
// set. flushLumaFirst, flushChromaFirst, fillChromaEdge and copyChromaRow are not replaced at any
// level.
void MciHqInitPredictTableSimd(MciHqContext* c) {
  MciHqPredictTable& t = c->predict;
  // With any other fourcc both flags are false and only luma slots change.
  const bool yv12 = c->fourcc == MCIHQ_FOURCC_YV12, nv12 = c->fourcc == MCIHQ_FOURCC_NV12;
  if (c->cpu & kMciHqCpuMmx) {
    t.predLuma[0] = MciHqPredLuma0_MMX;
    t.predLuma[5] = MciHqPredLuma5_MMX;
    t.predLuma[6] = MciHqPredLuma6_MMX;
    t.predLuma[7] = MciHqPredLuma7_MMX;
    t.predLuma[9] = MciHqPredLuma9_MMX;
    t.predLuma[11] = MciHqPredLuma11_MMX;
    t.predLuma[13] = MciHqPredLuma13_MMX;
    t.predLuma[14] = MciHqPredLuma14_MMX;
    t.predLuma[15] = MciHqPredLuma15_MMX;
    t.storeLuma = MciHqStoreLuma_MMX;
    t.storeLumaRamp = MciHqStoreLumaRamp_MMX;
    // There is no NV12 branch here, so predChroma[0], storeChroma and storeChromaRamp stay
    // portable for NV12 at all levels.
    if (yv12) {
      t.predChroma[0] = MciHqPredChroma0_MMX_YV12;
      t.storeChroma = MciHqStoreChroma_MMX_YV12;
      t.storeChromaRamp = MciHqStoreChromaRamp_MMX_YV12;
    }
    // MMX registers share storage with the x87 stack, so EMMS has to run before later x87
    // floating-point code. If none of the three feature bits is set, endHook is left as it was.
    c->endHook = MciHqEmms;
  }
  // Each bit is tested on its own. With SSE set but MMX clear, the slots of the block above stay
  // portable.
  if (c->cpu & kMciHqCpuSse) {
    t.predLuma[1] = MciHqPredLuma1_SSE;
    t.predLuma[2] = MciHqPredLuma2_SSE;
    t.predLuma[3] = MciHqPredLuma3_SSE;
    t.predLuma[4] = MciHqPredLuma4_SSE;
    t.predLuma[8] = MciHqPredLuma8_SSE;
    t.predLuma[10] = MciHqPredLuma10_SSE;
    t.predLuma[12] = MciHqPredLuma12_SSE;
    t.storeLumaAvg = MciHqStoreLumaAvg_SSE;
    t.storeLumaAvgRamp = MciHqStoreLumaAvgRamp_SSE;
    t.flushLuma = MciHqFlushLuma_SSE;
    if (yv12) {
      t.predChroma[1] = MciHqPredChroma1_SSE_YV12;
      t.predChroma[2] = MciHqPredChroma2_SSE_YV12;
      t.predChroma[3] = MciHqPredChroma3_SSE_YV12;
      t.storeChromaAvg = MciHqStoreChromaAvg_SSE_YV12;
      t.storeChromaAvgRamp = MciHqStoreChromaAvgRamp_SSE_YV12;
      t.flushChroma = MciHqFlushChroma_SSE_YV12;
    } else if (nv12) {
      // NV12 gets fewer SSE kernels than YV12: storeChromaAvgRamp and flushChroma wait for the
      // SSE2 level.
      t.predChroma[1] = MciHqPredChroma1_SSE_NV12;
      t.predChroma[2] = MciHqPredChroma2_SSE_NV12;
      t.predChroma[3] = MciHqPredChroma3_SSE_NV12;
      t.storeChromaAvg = MciHqStoreChromaAvg_SSE_NV12;
    }
    c->endHook = MciHqEmms;
  }
  if (c->cpu & kMciHqCpuSse2) {
    if (nv12) {
      t.storeChromaAvgRamp = MciHqStoreChromaAvgRamp_SSE2_NV12;
      t.flushChroma = MciHqFlushChroma_SSE2_NV12;
    }
    c->endHook = MciHqEmms;
  }
}

}  // extern "C"
