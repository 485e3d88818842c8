// The floating-point control state of the thread that runs a network: x87
// precision and rounding, and with SSE its MXCSR (rounding, flush to zero).
// A host may set either on its own thread, and threads start with the
// system's defaults; every thread of a run takes the caller's state, so a
// tile's bytes do not depend on which thread computed it.
#pragma once

#include <cstdint>

struct NnFloatState {
  uint16_t x87 = 0;
  uint32_t mxcsr = 0;
  bool sse = false;  // MXCSR exists: only read and set it then
};

NnFloatState NnCaptureFloatState(bool sse);
void NnApplyFloatState(const NnFloatState& state);
