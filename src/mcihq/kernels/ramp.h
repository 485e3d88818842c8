// Cross-fade weights of the overlapping windows, in eighths of the sample
// already there (old); the new sample gets the rest. Shared by the portable
// kernels and the scalar tails of the SIMD ones. Everything here has internal
// linkage, so a copy built with SIMD flags never serves the portable path.
#pragma once
#include <stdint.h>

namespace mcihq {
namespace {

constexpr int kLumaRamp[8] = {7, 6, 5, 4, 4, 3, 2, 1};
constexpr int kLumaColRound = 3;
constexpr int kLumaRowRound[8] = {3, 3, 3, 4, 4, 3, 3, 3};
constexpr int kChromaRamp[4] = {7, 5, 3, 1};
constexpr int kChromaRound = 3;

inline uint8_t Avg(int a, int b) { return static_cast<uint8_t>((a + b + 1) >> 1); }

inline uint8_t Fade(int old, int fresh, int w, int round) {
  return static_cast<uint8_t>((w * old + (8 - w) * fresh + round) >> 3);
}

// One output row faded towards one band row with weight w over n bytes.
inline void FadeRow(uint8_t* out, const uint8_t* band, int n, int w, int round) {
  for (int x = 0; x < n; ++x) out[x] = Fade(out[x], band[x], w, round);
}

inline void CopyRow(uint8_t* out, const uint8_t* src, int n) {
  for (int x = 0; x < n; ++x) out[x] = src[x];
}

inline int Min(int a, int b) { return a < b ? a : b; }

}  // namespace
}  // namespace mcihq
