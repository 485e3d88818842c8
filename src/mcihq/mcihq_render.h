// Projection of the vector fields to the output phase and the overlapped
// block rendering of the high-quality interpolator, for the interpolator and
// its tests.
#pragma once
#include <stdint.h>

#include "mcihq/mcihq_context.h"

extern "C" {

// Quarter-pel vector clamped so the displaced 8x8 block (bx, by) starts at
// most 8 samples before the picture and inside it otherwise.
void MciHqClampVector(MciHqVector* v, int32_t bx, int32_t by, int32_t h, int32_t w);
void MciHqPrepareCandidatesBwd(MciHqCandidateRecord* r, int32_t bx, int32_t by, int32_t h,
                               int32_t w);
void MciHqPrepareCandidatesFwd(MciHqCandidateRecord* r, int32_t bx, int32_t by, int32_t h,
                               int32_t w);
void MciHqProjectVectors(MciHqContext* c, int32_t phase, int32_t denominator);

int32_t MciHqOverlapCost(MciHqContext* c, int32_t vx, int32_t vy, int32_t bx, int32_t by,
                         uint8_t* const frame[3], int32_t b, int32_t limit, int32_t p);
void MciHqRenderBlock(MciHqContext* c, int32_t vx, int32_t vy, int32_t bx, int32_t by,
                      uint8_t* const frame[3], int32_t sameAsLeft);
void MciHqRenderBidirectional(MciHqContext* c, int32_t bvx, int32_t bvy, int32_t fvx, int32_t fvy,
                              int32_t bx, int32_t by, int32_t p);
void MciHqRender(MciHqContext* c, int32_t phase, int32_t denominator);

}  // extern "C"

// The phase in eighths, rounded: 0 at the earlier frame, 8 at the later one.
inline int32_t MciHqPhaseEighths(int32_t phase, int32_t denominator) {
  return static_cast<int32_t>(((denominator >> 1) + 8 * static_cast<int64_t>(phase)) / denominator);
}
