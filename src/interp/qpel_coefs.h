// The constant vectors of the SSE2 sub-pel kernels, defined once for the
// median blends and the SADs of both block sizes.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// [SubpelCode][tap][lane]: 4 * (the tap's weight), taps s00, s01, s10, s11,
// the same value in all eight lanes. A position's four weights sum to 64.
// Every vector starts on a 16-byte boundary.
extern const uint16_t BilinearQpelCoefs[16][4][8];
extern const uint16_t QpelRound32[8];  // eight lanes of 32: rounding before >> 6
extern const uint16_t QpelRound2[8];   // eight lanes of 2: rounding of the four-tap sum before >> 2

#ifdef __cplusplus
}
#endif
