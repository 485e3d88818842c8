// Fills of the cost table: the portable kernels of the context's format, then
// the SSE kernels, and for NV12 the SSE2 kernel of slot 12.
#include "mcihq/mcihq_context.h"

extern "C" {

// Reads fourcc, so the format must be set in the context before this runs. It writes portable
// kernels whatever the cpu word says, which gives the SSE fill a base to override.
void MciHqInitCostTable(MciHqContext* c) {
  MciHqCostTable& t = c->cost;
  t.sadLuma[0] = MciHqSadLuma0_C;
  t.sadLuma[1] = MciHqSadLuma1_C;
  t.sadLuma[2] = MciHqSadLuma2_C;
  t.sadLuma[3] = MciHqSadLuma3_C;
  t.activity = MciHqBlockActivity_C;
  t.sad16x8 = MciHqSad16x8_C;
  t.sad8x16 = MciHqSad8x16_C;
  // With any other fourcc neither branch runs, and the six chroma slots keep whatever they held
  // before.
  if (c->fourcc == MCIHQ_FOURCC_YV12) {
    t.sadChroma[0] = MciHqSadChroma0_C_YV12;
    t.sadChroma[1] = MciHqSadChroma1_C_YV12;
    t.sadChroma[2] = MciHqSadChroma2_C_YV12;
    t.sadChroma[3] = MciHqSadChroma3_C_YV12;
    t.sadChroma8x4 = MciHqSadChroma8x4_C_YV12;
    t.sadChroma4x8 = MciHqSadChroma4x8_C_YV12;
  } else if (c->fourcc == MCIHQ_FOURCC_NV12) {
    t.sadChroma[0] = MciHqSadChroma0_C_NV12;
    t.sadChroma[1] = MciHqSadChroma1_C_NV12;
    t.sadChroma[2] = MciHqSadChroma2_C_NV12;
    t.sadChroma[3] = MciHqSadChroma3_C_NV12;
    t.sadChroma8x4 = MciHqSadChroma8x4_C_NV12;
    t.sadChroma4x8 = MciHqSadChroma4x8_C_NV12;
  }
}

// Overrides slots in place and leaves the rest alone, so it must run after MciHqInitCostTable; in
// the reverse order the portable kernels would overwrite these.
void MciHqInitCostTableSse(MciHqContext* c) {
  MciHqCostTable& t = c->cost;
  const bool yv12 = c->fourcc == MCIHQ_FOURCC_YV12, nv12 = c->fourcc == MCIHQ_FOURCC_NV12;
  if (c->cpu & kMciHqCpuSse) {
    t.sadLuma[0] = MciHqSadLuma0_SSE;
    t.sadLuma[1] = MciHqSadLuma1_SSE;
    t.sadLuma[2] = MciHqSadLuma2_SSE;
    t.sadLuma[3] = MciHqSadLuma3_SSE;
    t.activity = MciHqBlockActivity_SSE;
    t.sad16x8 = MciHqSad16x8_SSE;
    t.sad8x16 = MciHqSad8x16_SSE;
    if (yv12) {
      t.sadChroma[0] = MciHqSadChroma0_SSE_YV12;
      t.sadChroma[1] = MciHqSadChroma1_SSE_YV12;
      t.sadChroma[2] = MciHqSadChroma2_SSE_YV12;
      t.sadChroma[3] = MciHqSadChroma3_SSE_YV12;
      t.sadChroma8x4 = MciHqSadChroma8x4_SSE_YV12;
      t.sadChroma4x8 = MciHqSadChroma4x8_SSE_YV12;
    } else if (nv12) {
      // Unlike the YV12 branch, this one leaves sadChroma4x8 alone, so an NV12 context without the
      // SSE2 bit keeps the portable kernel there.
      t.sadChroma[0] = MciHqSadChroma0_SSE_NV12;
      t.sadChroma[1] = MciHqSadChroma1_SSE_NV12;
      t.sadChroma[2] = MciHqSadChroma2_SSE_NV12;
      t.sadChroma[3] = MciHqSadChroma3_SSE_NV12;
      t.sadChroma8x4 = MciHqSadChroma8x4_SSE_NV12;
    }
  }
  // Tested outside the SSE block, so this slot depends on the SSE2 bit alone.
  if ((c->cpu & kMciHqCpuSse2) && nv12) t.sadChroma4x8 = MciHqSadChroma4x8Nv12_SSE2;
}

}  // extern "C"
