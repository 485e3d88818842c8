// The context of the super-resolution library, its frame ring and the stages
// of one upscale. Internal to src/superres.
#pragma once
#include <stdint.h>

#include "superres/superres2x.h"
#include "superres/superres_dsp.h"

struct SuperRes2xVector {
  int32_t dx, dy;
};

struct SuperRes2xRingEntry {
  uint8_t* Y;
  uint8_t* U;
  uint8_t* V;
  const void* tag;
  int32_t interlaced;
  SuperRes2xVector* lumaVectors;    // one per luma window
  SuperRes2xVector* chromaVectors;  // one per chroma window
};

// Phases of the doubled grid that samples fill, in record order.
enum SuperRes2xPhase : int32_t {
  kSrPhaseDiag = 0,
  kSrPhaseRight = 1,
  kSrPhaseDown = 2,
  kSrPhaseDropped = 3,
};

constexpr int kSrMaxHistory = 20;
// Room for every allocation of the largest ring: nine phase planes, three
// planes and two vector arrays per entry, six 2x planes, two compose blocks,
// two bands, fifteen sample record arrays and the ring itself.
constexpr int kSrMaxBuffers = 9 + 5 * (kSrMaxHistory + 1) + 6 + 2 + 2 + 15 + 1;

struct SuperRes2xContext {
  int32_t height, width;
  int32_t lumaRows, lumaCols;
  int32_t chromaRows, chromaCols;
  uint8_t* outPlanes[3];
  const uint8_t* curPlanes[3];
  uint8_t* rightPhase[3];
  uint8_t* downPhase[3];
  uint8_t* diagPhase[3];
  SuperRes2xRingEntry* ring;
  int32_t ringSize;
  int32_t readIndex, writeIndex;
  int32_t frameCount;
  // [plane 0 Y / 1 U / 2 V][phase]: four positions per window (one per quadrant).
  const uint8_t** samplePos[3][3];
  // [0 luma / 1 chroma][phase]: four costs per window.
  int32_t* sampleCost[2][3];
  int32_t lumaPitch, chromaPitch;
  int32_t interlaced;
  uint8_t* composeBlock[2];
  uint8_t* band[2];
  uint8_t* planesA[3];
  uint8_t* planesB[3];
  void* buffers[kSrMaxBuffers];  // every allocation, freed together
  int32_t bufferCount;
  SuperRes2xStopFn stop;  // asked between the steps of an upscale; may be null
  void* stopUser;
  SuperRes2xDspTable dsp;
};

// Creation with the kernel table of a given CPUID leaf 1 EDX word, so that the
// portable table can be forced; SuperRes2x_Create passes the processor's.
SuperRes2xContext* SuperRes2x_CreateWithFeatures(int32_t width, int32_t height, int32_t history,
                                                 uint32_t edx);

// Pitch of a ring plane of the given width, and the bottom padding of a plane
// of the given height: at least 12 lines, ending on a multiple of 8.
int32_t SuperRes2xPlanePitch(int32_t width);
int32_t SuperRes2xBottomPadding(int32_t height);
// Window columns or rows of a plane side: 8-pixel windows every 4 pixels.
// A side of 4 pixels or fewer still gets one window (reaching into the
// padding), or nothing would be composed for it.
inline int32_t SuperRes2xWindowCount(int32_t size) {
  const int32_t n = (size + 3) / 4 - 1;
  return n < 1 ? 1 : n;
}

// Fills the padding around a plane whose picture starts at origin.
void SuperRes2xPadPlane(uint8_t* origin, int32_t pitch, int32_t width, int32_t height);

// The stages of one upscale, in order.
void SuperRes2xInterpolateFrame(SuperRes2xContext* ctx);
void SuperRes2xInterpolatePlane(int32_t width, int32_t height, int32_t pitch, const uint8_t* src,
                                uint8_t* right, uint8_t* down, uint8_t* diag,
                                const SuperRes2xDspTable* dsp);
void SuperRes2xMotionSearch(SuperRes2xContext* ctx);
void SuperRes2xCompose(SuperRes2xContext* ctx);
void SuperRes2xFillHoles(const SuperRes2xDspTable* dsp, uint8_t* block);
void SuperRes2xSynthesize(SuperRes2xContext* ctx, int32_t outStride);
