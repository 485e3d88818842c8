// Motion search of the high-quality interpolator: the mode flags it leaves
// per block, the search state and the search steps, for the interpolator and
// its tests.
#pragma once
#include <stdint.h>

#include "mcihq/mcihq_context.h"

// Mode flag bits of a block.
constexpr int32_t kMciHqEarlierAccepted = 0x1;  // earlier-to-later vector accepted
constexpr int32_t kMciHqEarlierRejected = 0x2;
constexpr int32_t kMciHqLaterAccepted = 0x4;    // later-to-earlier vector accepted
constexpr int32_t kMciHqLaterRejected = 0x8;
constexpr int32_t kMciHqEarlierFlat = 0x10;     // earlier window flat: not searched, vector zero
constexpr int32_t kMciHqLaterFlat = 0x20;

// One block's search in one direction; vectors in half-pel units, bounds inclusive.
struct MciHqSearchState {
  const uint8_t* refY;
  const uint8_t* blockY;
  const uint8_t* refU;
  const uint8_t* blockU;
  const uint8_t* refV;  // null for NV12
  const uint8_t* blockV;
  int32_t maxX, maxY, minX, minY;
  int32_t P, Cp, step;
  MciHqVector pred;
  MciHqVector best;
  MciHqSadLumaFn sadLuma[4];
  MciHqSadChromaFn sadChroma[4];
  int32_t shift;
  int32_t bestCost;
  int32_t winMask;
};

extern "C" {

// Direction d: 1 searches the earlier frame for the later frame's window,
// 2 the later frame for the earlier frame's window.
int32_t MciHqSearchBlock(MciHqContext* c, int32_t d, int32_t bx, int32_t by, int32_t b,
                         MciHqSearchState* s);
int32_t MciHqRecheckBlock(MciHqContext* c, int32_t d, int32_t bx, int32_t by, int32_t b,
                          MciHqSearchState* s);
void MciHqTestVector(int32_t x, int32_t y, MciHqSearchState* s, int32_t mask);
void MciHqHexagonSearch(MciHqSearchState* s);
void MciHqSquareRefine(MciHqSearchState* s, int32_t r);
void MciHqSquareDescent(MciHqSearchState* s);
MciHqVector MciHqMedianVector(const MciHqVector* v, int32_t count);

}  // extern "C"
