// Inside of the high-quality interpolator: the context, its private frames and
// the functions that the interface calls. Not part of the engine's view.
#pragma once
#include <stdint.h>

#include "mcihq/kernels/mcihq_kernels.h"
#include "mcihq/mcihq.h"

struct MciHqVector {
  int32_t dx, dy;
};

// Projected candidates of one output block, in quarter-pel units.
struct MciHqCandidateRecord {
  MciHqVector backward[5];
  MciHqVector forward[5];
  int32_t backwardCount;
  int32_t forwardCount;
  int32_t hit;
};

struct MciHqContext {
  int32_t w, h;
  int32_t bw, bh;       // block columns and rows: (w - 1) >> 3, (h - 1) >> 3
  int32_t P, Cp, step;  // private luma pitch, private chroma pitch, bytes per chroma sample
  int32_t outStride;
  int32_t srcStride;
  int32_t lastPair;     // -2 until a pair has been loaded
  int32_t fallback;     // 1: the held pair is unfit for interpolation
  uint32_t cpuDetected, cpuMask, cpu;  // cpu = detected & mask, the word the fills read
  uint32_t fourcc;
  MciHqVector* fieldLaterToEarlier;
  MciHqVector* fieldEarlierToLater;
  MciHqVector* fieldPrevLaterToEarlier;
  MciHqCandidateRecord* candidates;
  int32_t* modeFlags;
  uint8_t* out[3];
  uint8_t* earlier[3];  // picture origins inside the private planes (V null for NV12)
  uint8_t* later[3];
  void* lineAlloc;
  uint8_t* lumaPred;    // two 16x16 predictions, 256 bytes apart
  uint8_t* chromaPred;  // two chroma predictions, 128 bytes apart
  uint8_t* lumaBand;    // 16 rows of P bytes
  uint8_t* chromaBand;  // 8 rows of Cp bytes (U, or the NV12 pairs)
  uint8_t* chromaBandV;  // YV12: the 8 V rows after them; NV12: null, there is no room for them
  void* vectorAlloc;
  void* frameAlloc[2];
  uint8_t* planes[2][3];  // plane bases of the two frame buffers (V null for NV12)
  MciHqPredictTable predict;
  MciHqCostTable cost;
  void (*endHook)(void);
  int32_t heldLaterIsEarlier;  // the held pair came with one frame as both: its later copy is no
                               // next earlier
};

// Feature word bits the kernel tables look at.
constexpr uint32_t kMciHqCpuMmx = 0x2;
constexpr uint32_t kMciHqCpuSse = 0x20;
constexpr uint32_t kMciHqCpuSse2 = 0x80;

extern "C" {

// CPUID registers the feature word is built from.
struct MciHqCpuRegisters {
  char vendor[13];  // leaf 0: EBX, EDX, ECX, zero-terminated
  uint32_t edx1, ecx1;      // leaf 1
  uint32_t edxExt, ecxExt;  // leaf 0x80000001, zero when the processor lacks it
};

// Fills `r` and returns 1, or returns 0 when the processor has no CPUID.
int32_t MciHqCpuId(MciHqCpuRegisters* r);
// The feature word; SSE and SSE2 are kept only when their test instruction runs.
uint32_t MciHqDetectCpu(void);

// Plane by plane copy of a 4:2:0 picture; the chroma planes are the whole
// (w + 1) / 2 by (h + 1) / 2 samples, so odd sizes keep their last column and row.
void MciHqCopyPlanes(uint8_t* const dst[3], const uint8_t* const src[3], int32_t dstStride,
                     int32_t dstChromaStride, int32_t srcStride, int32_t srcChromaStride, int32_t w,
                     int32_t h, uint32_t fourcc);
void MciHqCopyFrame(MciHqContext* c, const uint8_t* const src[3]);
void MciHqLoadFrames(MciHqContext* c, const uint8_t* const earlier[3],
                     const uint8_t* const later[3], int32_t delta);
void MciHqPadFrame(MciHqContext* c, uint8_t* const origins[3]);
void MciHqEstimateMotion(MciHqContext* c);

}  // extern "C"

// Chroma picture size in samples of one component.
inline int32_t MciHqChromaWidth(int32_t w) { return (w + 1) >> 1; }
inline int32_t MciHqChromaHeight(int32_t h) { return (h + 1) >> 1; }
