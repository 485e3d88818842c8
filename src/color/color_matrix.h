// Fixed-point colour matrix coefficients, one block per (range, matrix code).
//
// Most entries are stored four times in a row so a 64-bit SIMD kernel loads
// each as a ready vector of four 16-bit lanes.
#pragma once
#include <stdint.h>

struct alignas(8) ColorCoefficients {
  int16_t lumaOffset[4];     // YUV to RGB: subtracted from Y
  int16_t lumaGain[4];       // YUV to RGB: scales (Y - offset) x 8, negative, 1/8192
  int16_t crToR[4];          // 1/8192
  int16_t crToG[4];          // 1/32768, negative
  int16_t cbToG[4];          // 1/32768, stored positive, subtracted
  int16_t cbToB[4];          // 1/8192
  int16_t rgbLumaOffset[4];  // RGB to YUV: added to the luma sum
  int16_t lumaWeights[4];    // B, G, R, 0 in 1/32768
  int16_t cbWeights[4];      // B, G, R, 0 in 1/65536
  int16_t crWeights[4];      // B, G, R, 0 in 1/65536
};
static_assert(sizeof(ColorCoefficients) == 80, "40 signed 16-bit values");

constexpr int kColorRanges = 2;       // 0 limited (16-235 luma), 1 full
constexpr int kColorMatrixCodes = 9;  // 0..8; 1..7 selectable, 0 and 8 all zero
constexpr int kDefaultRange = 0;
constexpr int kDefaultMatrix = 6;     // BT.601

// Filled once at module start-up, read-only afterwards.
extern ColorCoefficients ColorMatrixTable[kColorRanges * kColorMatrixCodes];

inline const ColorCoefficients& ColorMatrixBlock(int range, int matrix) {
  return ColorMatrixTable[range * kColorMatrixCodes + matrix];
}

// Computes every block; run by a static initialiser, callable again (it
// writes the same values).
void KaColor_InitMatrixTable();
