// The two kernel tables of the high-quality interpolator and every kernel
// they can hold. Callers reach kernels through a context's tables only; the
// names are here for the table fills, the tests and the benchmarks.
//
// Areas exchanged by the prediction kernels (all samples unsigned 8-bit, all
// pitches signed byte distances, no pointer needs any alignment):
//   luma prediction   16 rows of 16 samples, row stride 16
//   chroma prediction YV12: U block 8x8 (stride 8), V block 64 bytes later;
//                     NV12: 8 rows of 16 bytes of U,V pairs (stride 16)
//   bands             16 luma rows / 8 chroma rows at the private pitches
// For NV12 every "U" pointer covers both components and "V" is ignored.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct MciHqContext;

extern "C" {

// --- prediction kernels -----------------------------------------------------

typedef void (*MciHqPredLumaFn)(uint8_t* dst, const uint8_t* src, int32_t pitch);
typedef void (*MciHqPredChromaFn)(uint8_t* dstU, const uint8_t* srcU, uint8_t* dstV,
                                  const uint8_t* srcV, int32_t pitch);
typedef void (*MciHqStoreLumaFn)(const uint8_t* pred, uint8_t* band, int32_t pitch);
typedef void (*MciHqStoreLumaAvgFn)(const uint8_t* pred1, const uint8_t* pred2, uint8_t* band,
                                    int32_t pitch);
typedef void (*MciHqFlushLumaFn)(uint8_t* out, const uint8_t* band, int32_t bandPitch,
                                 int32_t width, int32_t rows, int32_t outStride);
typedef void (*MciHqStoreChromaFn)(const uint8_t* predU, uint8_t* bandU, const uint8_t* predV,
                                   uint8_t* bandV, int32_t pitch);
typedef void (*MciHqStoreChromaAvgFn)(const uint8_t* pred1U, const uint8_t* pred2U, uint8_t* bandU,
                                      const uint8_t* pred1V, const uint8_t* pred2V, uint8_t* bandV,
                                      int32_t pitch);
typedef void (*MciHqFlushChromaFn)(uint8_t* outU, const uint8_t* bandU, uint8_t* outV,
                                   const uint8_t* bandV, int32_t bandPitch, int32_t chromaWidth,
                                   int32_t rows, int32_t outStride);
typedef void (*MciHqChromaRowFn)(uint8_t* dstU, const uint8_t* srcU, uint8_t* dstV,
                                 const uint8_t* srcV, int32_t count);

// 34 slots; the slot number of a member is its position.
struct MciHqPredictTable {
  MciHqPredLumaFn predLuma[16];        // 0..15: quarter-pel phase 4 * fy + fx
  MciHqPredChromaFn predChroma[4];     // 16..19: chroma half-pel phase 2 * hy + hx
  MciHqStoreLumaFn storeLuma;          // 20
  MciHqStoreLumaAvgFn storeLumaAvg;    // 21
  MciHqStoreLumaFn storeLumaRamp;      // 22
  MciHqStoreLumaAvgFn storeLumaAvgRamp;  // 23
  MciHqFlushLumaFn flushLumaFirst;     // 24
  MciHqFlushLumaFn flushLuma;          // 25
  MciHqStoreChromaFn storeChroma;      // 26
  MciHqStoreChromaAvgFn storeChromaAvg;  // 27
  MciHqStoreChromaFn storeChromaRamp;  // 28
  MciHqStoreChromaAvgFn storeChromaAvgRamp;  // 29
  MciHqFlushChromaFn flushChromaFirst;  // 30
  MciHqFlushChromaFn flushChroma;      // 31
  MciHqChromaRowFn fillChromaEdge;     // 32
  MciHqChromaRowFn copyChromaRow;      // 33
};

// --- cost kernels -----------------------------------------------------------

typedef int32_t (*MciHqSadLumaFn)(const uint8_t* ref, const uint8_t* block, int32_t stride);
typedef int32_t (*MciHqSadChromaFn)(const uint8_t* refU, const uint8_t* blockU, const uint8_t* refV,
                                    const uint8_t* blockV, int32_t stride);
typedef int32_t (*MciHqActivityFn)(const uint8_t* window, int32_t stride);
typedef int32_t (*MciHqSadAreaFn)(const uint8_t* a, int32_t strideA, const uint8_t* b,
                                  int32_t strideB);
typedef int32_t (*MciHqSadChromaAreaFn)(const uint8_t* aU, const uint8_t* aV, int32_t strideA,
                                        const uint8_t* bU, const uint8_t* bV, int32_t strideB);

// 13 slots.
struct MciHqCostTable {
  MciHqSadLumaFn sadLuma[4];         // 0..3: 16x16, half-pel phase 2 * vy + vx
  MciHqSadChromaFn sadChroma[4];     // 4..7: 8x8 per component, chroma half-pel phase
  MciHqActivityFn activity;          // 8
  MciHqSadAreaFn sad16x8;            // 9
  MciHqSadAreaFn sad8x16;            // 10
  MciHqSadChromaAreaFn sadChroma8x4;  // 11
  MciHqSadChromaAreaFn sadChroma4x8;  // 12
};

constexpr int kMciHqPredictSlots = 34;
constexpr int kMciHqCostSlots = 13;

// Slot `i` as a plain address, for checks of what a fill installed.
inline const void* MciHqPredictSlot(const MciHqPredictTable& t, int i) {
  return reinterpret_cast<const void* const*>(&t)[i];
}
inline const void* MciHqCostSlot(const MciHqCostTable& t, int i) {
  return reinterpret_cast<const void* const*>(&t)[i];
}

// Table fills: portable kernels of the context's format first, then the SIMD
// levels its effective feature word allows. The SIMD fill also installs the
// end-of-SIMD hook whenever bit 0x02, 0x20 or 0x80 is set.
void MciHqInitPredictTable(MciHqContext* c);
void MciHqInitPredictTableSimd(MciHqContext* c);
void MciHqInitCostTable(MciHqContext* c);
void MciHqInitCostTableSse(MciHqContext* c);

// Clears the MMX state so x87 code can run again.
void MciHqEmms(void);

// --- luma predictors (slots 0..15) ------------------------------------------
#define MCIHQ_DECLARE_PRED_LUMA(n) void MciHqPredLuma##n##_C(uint8_t*, const uint8_t*, int32_t);
MCIHQ_DECLARE_PRED_LUMA(0) MCIHQ_DECLARE_PRED_LUMA(1) MCIHQ_DECLARE_PRED_LUMA(2)
MCIHQ_DECLARE_PRED_LUMA(3) MCIHQ_DECLARE_PRED_LUMA(4) MCIHQ_DECLARE_PRED_LUMA(5)
MCIHQ_DECLARE_PRED_LUMA(6) MCIHQ_DECLARE_PRED_LUMA(7) MCIHQ_DECLARE_PRED_LUMA(8)
MCIHQ_DECLARE_PRED_LUMA(9) MCIHQ_DECLARE_PRED_LUMA(10) MCIHQ_DECLARE_PRED_LUMA(11)
MCIHQ_DECLARE_PRED_LUMA(12) MCIHQ_DECLARE_PRED_LUMA(13) MCIHQ_DECLARE_PRED_LUMA(14)
MCIHQ_DECLARE_PRED_LUMA(15)
#undef MCIHQ_DECLARE_PRED_LUMA

void MciHqPredLuma0_MMX(uint8_t*, const uint8_t*, int32_t);
void MciHqPredLuma5_MMX(uint8_t*, const uint8_t*, int32_t);
void MciHqPredLuma6_MMX(uint8_t*, const uint8_t*, int32_t);
void MciHqPredLuma7_MMX(uint8_t*, const uint8_t*, int32_t);
void MciHqPredLuma9_MMX(uint8_t*, const uint8_t*, int32_t);
void MciHqPredLuma11_MMX(uint8_t*, const uint8_t*, int32_t);
void MciHqPredLuma13_MMX(uint8_t*, const uint8_t*, int32_t);
void MciHqPredLuma14_MMX(uint8_t*, const uint8_t*, int32_t);
void MciHqPredLuma15_MMX(uint8_t*, const uint8_t*, int32_t);
void MciHqPredLuma1_SSE(uint8_t*, const uint8_t*, int32_t);
void MciHqPredLuma2_SSE(uint8_t*, const uint8_t*, int32_t);
void MciHqPredLuma3_SSE(uint8_t*, const uint8_t*, int32_t);
void MciHqPredLuma4_SSE(uint8_t*, const uint8_t*, int32_t);
void MciHqPredLuma8_SSE(uint8_t*, const uint8_t*, int32_t);
void MciHqPredLuma10_SSE(uint8_t*, const uint8_t*, int32_t);
void MciHqPredLuma12_SSE(uint8_t*, const uint8_t*, int32_t);

// --- chroma predictors (slots 16..19) and row operations (32, 33) -----------
#define MCIHQ_CHROMA_ARGS uint8_t*, const uint8_t*, uint8_t*, const uint8_t*, int32_t
void MciHqPredChroma0_C_YV12(MCIHQ_CHROMA_ARGS);
void MciHqPredChroma1_C_YV12(MCIHQ_CHROMA_ARGS);
void MciHqPredChroma2_C_YV12(MCIHQ_CHROMA_ARGS);
void MciHqPredChroma3_C_YV12(MCIHQ_CHROMA_ARGS);
void MciHqPredChroma0_C_NV12(MCIHQ_CHROMA_ARGS);
void MciHqPredChroma1_C_NV12(MCIHQ_CHROMA_ARGS);
void MciHqPredChroma2_C_NV12(MCIHQ_CHROMA_ARGS);
void MciHqPredChroma3_C_NV12(MCIHQ_CHROMA_ARGS);
void MciHqPredChroma0_MMX_YV12(MCIHQ_CHROMA_ARGS);
void MciHqPredChroma1_SSE_YV12(MCIHQ_CHROMA_ARGS);
void MciHqPredChroma2_SSE_YV12(MCIHQ_CHROMA_ARGS);
void MciHqPredChroma3_SSE_YV12(MCIHQ_CHROMA_ARGS);
void MciHqPredChroma1_SSE_NV12(MCIHQ_CHROMA_ARGS);
void MciHqPredChroma2_SSE_NV12(MCIHQ_CHROMA_ARGS);
void MciHqPredChroma3_SSE_NV12(MCIHQ_CHROMA_ARGS);
void MciHqFillChromaEdge_C_YV12(MCIHQ_CHROMA_ARGS);
void MciHqFillChromaEdge_C_NV12(MCIHQ_CHROMA_ARGS);
void MciHqCopyChromaRow_C_YV12(MCIHQ_CHROMA_ARGS);
void MciHqCopyChromaRow_C_NV12(MCIHQ_CHROMA_ARGS);
#undef MCIHQ_CHROMA_ARGS

// --- stores and flushes (slots 20..31) ---------------------------------------
void MciHqStoreLuma_C(const uint8_t*, uint8_t*, int32_t);
void MciHqStoreLuma_MMX(const uint8_t*, uint8_t*, int32_t);
void MciHqStoreLumaAvg_C(const uint8_t*, const uint8_t*, uint8_t*, int32_t);
void MciHqStoreLumaAvg_SSE(const uint8_t*, const uint8_t*, uint8_t*, int32_t);
void MciHqStoreLumaRamp_C(const uint8_t*, uint8_t*, int32_t);
void MciHqStoreLumaRamp_MMX(const uint8_t*, uint8_t*, int32_t);
void MciHqStoreLumaAvgRamp_C(const uint8_t*, const uint8_t*, uint8_t*, int32_t);
void MciHqStoreLumaAvgRamp_SSE(const uint8_t*, const uint8_t*, uint8_t*, int32_t);
void MciHqFlushLumaFirst_C(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t);
void MciHqFlushLuma_C(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t);
void MciHqFlushLuma_SSE(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t);

#define MCIHQ_STORE_CHROMA_ARGS const uint8_t*, uint8_t*, const uint8_t*, uint8_t*, int32_t
#define MCIHQ_STORE_CHROMA_AVG_ARGS \
  const uint8_t*, const uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int32_t
#define MCIHQ_FLUSH_CHROMA_ARGS \
  uint8_t*, const uint8_t*, uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t
void MciHqStoreChroma_C_YV12(MCIHQ_STORE_CHROMA_ARGS);
void MciHqStoreChroma_C_NV12(MCIHQ_STORE_CHROMA_ARGS);
void MciHqStoreChroma_MMX_YV12(MCIHQ_STORE_CHROMA_ARGS);
void MciHqStoreChromaAvg_C_YV12(MCIHQ_STORE_CHROMA_AVG_ARGS);
void MciHqStoreChromaAvg_C_NV12(MCIHQ_STORE_CHROMA_AVG_ARGS);
void MciHqStoreChromaAvg_SSE_YV12(MCIHQ_STORE_CHROMA_AVG_ARGS);
void MciHqStoreChromaAvg_SSE_NV12(MCIHQ_STORE_CHROMA_AVG_ARGS);
void MciHqStoreChromaRamp_C_YV12(MCIHQ_STORE_CHROMA_ARGS);
void MciHqStoreChromaRamp_C_NV12(MCIHQ_STORE_CHROMA_ARGS);
void MciHqStoreChromaRamp_MMX_YV12(MCIHQ_STORE_CHROMA_ARGS);
void MciHqStoreChromaAvgRamp_C_YV12(MCIHQ_STORE_CHROMA_AVG_ARGS);
void MciHqStoreChromaAvgRamp_C_NV12(MCIHQ_STORE_CHROMA_AVG_ARGS);
void MciHqStoreChromaAvgRamp_SSE_YV12(MCIHQ_STORE_CHROMA_AVG_ARGS);
void MciHqStoreChromaAvgRamp_SSE2_NV12(MCIHQ_STORE_CHROMA_AVG_ARGS);
void MciHqFlushChromaFirst_C_YV12(MCIHQ_FLUSH_CHROMA_ARGS);
void MciHqFlushChromaFirst_C_NV12(MCIHQ_FLUSH_CHROMA_ARGS);
void MciHqFlushChroma_C_YV12(MCIHQ_FLUSH_CHROMA_ARGS);
void MciHqFlushChroma_C_NV12(MCIHQ_FLUSH_CHROMA_ARGS);
void MciHqFlushChroma_SSE_YV12(MCIHQ_FLUSH_CHROMA_ARGS);
void MciHqFlushChroma_SSE2_NV12(MCIHQ_FLUSH_CHROMA_ARGS);
#undef MCIHQ_STORE_CHROMA_ARGS
#undef MCIHQ_STORE_CHROMA_AVG_ARGS
#undef MCIHQ_FLUSH_CHROMA_ARGS

// Ramp routines of the SIMD stores and flushes. Row ramps cross-fade `rows`
// rows (at most 8 luma, 4 chroma) of `bytes` bytes from the band into the
// output; column ramps store one 8x8 chroma block of one plane (stride 8)
// with the chroma column ramp on columns 0..3.
void MciHqBlendRowsRamp8_MMX(uint8_t* out, int32_t outStride, const uint8_t* band,
                             int32_t bandPitch, int32_t bytes, int32_t rows);
void MciHqBlendRowsRamp4_MMX(uint8_t* out, int32_t outStride, const uint8_t* band,
                             int32_t bandPitch, int32_t bytes, int32_t rows);
void MciHqBlendRowsRamp4_SSE2(uint8_t* out, int32_t outStride, const uint8_t* band,
                              int32_t bandPitch, int32_t bytes, int32_t rows);
void MciHqBlendColsRamp8_MMX(const uint8_t* pred, uint8_t* band, int32_t pitch);
void MciHqBlendColsRamp8Avg_MMX(const uint8_t* pred1, const uint8_t* pred2, uint8_t* band,
                                int32_t pitch);

// --- luma cost kernels (slots 0..3, 8..10) -----------------------------------
int32_t MciHqSadLuma0_C(const uint8_t*, const uint8_t*, int32_t);
int32_t MciHqSadLuma1_C(const uint8_t*, const uint8_t*, int32_t);
int32_t MciHqSadLuma2_C(const uint8_t*, const uint8_t*, int32_t);
int32_t MciHqSadLuma3_C(const uint8_t*, const uint8_t*, int32_t);
int32_t MciHqSadLuma0_SSE(const uint8_t*, const uint8_t*, int32_t);
int32_t MciHqSadLuma1_SSE(const uint8_t*, const uint8_t*, int32_t);
int32_t MciHqSadLuma2_SSE(const uint8_t*, const uint8_t*, int32_t);
int32_t MciHqSadLuma3_SSE(const uint8_t*, const uint8_t*, int32_t);
int32_t MciHqBlockActivity_C(const uint8_t*, int32_t);
int32_t MciHqBlockActivity_SSE(const uint8_t*, int32_t);
int32_t MciHqSad16x8_C(const uint8_t*, int32_t, const uint8_t*, int32_t);
int32_t MciHqSad16x8_SSE(const uint8_t*, int32_t, const uint8_t*, int32_t);
int32_t MciHqSad8x16_C(const uint8_t*, int32_t, const uint8_t*, int32_t);
int32_t MciHqSad8x16_SSE(const uint8_t*, int32_t, const uint8_t*, int32_t);

// --- chroma cost kernels (slots 4..7, 11, 12) --------------------------------
#define MCIHQ_SAD_CHROMA_ARGS \
  const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t
#define MCIHQ_SAD_AREA_ARGS \
  const uint8_t*, const uint8_t*, int32_t, const uint8_t*, const uint8_t*, int32_t
int32_t MciHqSadChroma0_C_YV12(MCIHQ_SAD_CHROMA_ARGS);
int32_t MciHqSadChroma1_C_YV12(MCIHQ_SAD_CHROMA_ARGS);
int32_t MciHqSadChroma2_C_YV12(MCIHQ_SAD_CHROMA_ARGS);
int32_t MciHqSadChroma3_C_YV12(MCIHQ_SAD_CHROMA_ARGS);
int32_t MciHqSadChroma0_C_NV12(MCIHQ_SAD_CHROMA_ARGS);
int32_t MciHqSadChroma1_C_NV12(MCIHQ_SAD_CHROMA_ARGS);
int32_t MciHqSadChroma2_C_NV12(MCIHQ_SAD_CHROMA_ARGS);
int32_t MciHqSadChroma3_C_NV12(MCIHQ_SAD_CHROMA_ARGS);
int32_t MciHqSadChroma0_SSE_YV12(MCIHQ_SAD_CHROMA_ARGS);
int32_t MciHqSadChroma1_SSE_YV12(MCIHQ_SAD_CHROMA_ARGS);
int32_t MciHqSadChroma2_SSE_YV12(MCIHQ_SAD_CHROMA_ARGS);
int32_t MciHqSadChroma3_SSE_YV12(MCIHQ_SAD_CHROMA_ARGS);
int32_t MciHqSadChroma0_SSE_NV12(MCIHQ_SAD_CHROMA_ARGS);
int32_t MciHqSadChroma1_SSE_NV12(MCIHQ_SAD_CHROMA_ARGS);
int32_t MciHqSadChroma2_SSE_NV12(MCIHQ_SAD_CHROMA_ARGS);
int32_t MciHqSadChroma3_SSE_NV12(MCIHQ_SAD_CHROMA_ARGS);
int32_t MciHqSadChroma8x4_C_YV12(MCIHQ_SAD_AREA_ARGS);
int32_t MciHqSadChroma8x4_C_NV12(MCIHQ_SAD_AREA_ARGS);
int32_t MciHqSadChroma8x4_SSE_YV12(MCIHQ_SAD_AREA_ARGS);
int32_t MciHqSadChroma8x4_SSE_NV12(MCIHQ_SAD_AREA_ARGS);
int32_t MciHqSadChroma4x8_C_YV12(MCIHQ_SAD_AREA_ARGS);
int32_t MciHqSadChroma4x8_C_NV12(MCIHQ_SAD_AREA_ARGS);
int32_t MciHqSadChroma4x8_SSE_YV12(MCIHQ_SAD_AREA_ARGS);
int32_t MciHqSadChroma4x8Nv12_SSE2(MCIHQ_SAD_AREA_ARGS);
#undef MCIHQ_SAD_CHROMA_ARGS
#undef MCIHQ_SAD_AREA_ARGS

// SAD of an area 4 bytes wide and 8 rows high (one YV12 plane of slot 12).
int32_t MciHqSadChroma4x8_MMX(const uint8_t* a, int32_t strideA, const uint8_t* b, int32_t strideB);

}  // extern "C"

static_assert(sizeof(MciHqPredictTable) == kMciHqPredictSlots * sizeof(void*), "34 slots");
static_assert(offsetof(MciHqPredictTable, storeLuma) == 20 * sizeof(void*), "slot 20");
static_assert(offsetof(MciHqPredictTable, flushChroma) == 31 * sizeof(void*), "slot 31");
static_assert(sizeof(MciHqCostTable) == kMciHqCostSlots * sizeof(void*), "13 slots");
static_assert(offsetof(MciHqCostTable, activity) == 8 * sizeof(void*), "slot 8");
