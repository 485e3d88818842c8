// The fastest output frame rate the filter takes: one whose frame period is
// at least one 100 ns unit, the resolution of a DirectShow sample time.
// Faster rates would give samples with no duration, one start time for
// several frames.
#pragma once

#include <cstdint>

// True when num / den frames per second last at least one unit each. Only
// the magnitude counts; signs and zero terms are other rules' business.
inline bool FrameRateFitsSampleTime(int64_t num, int64_t den) {
  constexpr int64_t kUnitsPerSecond = 10000000;
  const int64_t n = num < 0 ? -num : num, d = den < 0 ? -den : den;
  return n <= d * kUnitsPerSecond;
}
