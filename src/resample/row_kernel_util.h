// Scalar helpers shared by the SIMD row kernels: loads and stores that touch
// exactly the bytes they name (kernels never read past a window or a row),
// the saturating final rounding, and the byte-by-byte tail of a vertical pass.
#pragma once
#include <stdint.h>
#include <string.h>

static inline uint32_t KaLoad16(const uint8_t* p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
static inline uint32_t KaLoad24(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}
static inline uint32_t KaLoad32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
static inline void KaStore16(uint8_t* p, uint32_t v) {
  const uint16_t w = static_cast<uint16_t>(v);
  memcpy(p, &w, 2);
}
static inline void KaStore24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
}
static inline void KaStore32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

static inline int32_t KaSaturate16(int32_t v) {
  return v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
}

// What the SIMD kernels do with a sum: saturate to int16, add 64 with
// saturation, shift right by 7 keeping the sign, saturate to a byte.
static inline uint8_t KaRoundSaturated(int32_t sum) {
  const int32_t v = KaSaturate16(KaSaturate16(sum) + 64) >> 7;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// One byte of a vertical pass, as the vector lanes compute it: 16-bit
// products and sums with wrap-around, or full 32-bit sums for the wide members.
template <bool kWide>
static inline uint8_t KaVerticalByte(const uint8_t* p, int32_t taps, const int16_t* coefs,
                                     const int32_t* row_steps) {
  int32_t sum = 0;
  for (int32_t j = 0; j < taps; ++j) {
    if (kWide) {
      sum += coefs[j] * p[0];
    } else {
      sum = int16_t(uint16_t(sum + int16_t(uint16_t(coefs[j] * p[0]))));
    }
    if (j + 1 < taps) p += row_steps[j];
  }
  return KaRoundSaturated(sum);
}

// The 16-bit form of a wide vertical row. The sum S of a row lies between
// 255 x (its negative coefficients) and 255 x (its positive ones). Started
// at 64 + 128 x bias, with bias the least whole number of 128s that lifts
// the lowest S to 0, every lane holds U = S + 64 + 128 x bias; wrapping
// products and sums change nothing as long as U itself fits in 16 bits,
// and then (S + 64) >> 7 is U >> 7 (unsigned) less bias, which a
// saturating pack clamps to a byte as the 32-bit lanes would. False when U
// could pass 16 bits.
static inline bool KaWideBias(int32_t taps, const int16_t* coefs, int32_t* bias) {
  int64_t pos = 0, neg = 0;
  for (int32_t j = 0; j < taps; ++j) (coefs[j] > 0 ? pos : neg) += coefs[j];
  const int64_t b = (-255 * neg + 127) / 128;
  if (255 * pos + 64 + 128 * b > 65535) return false;
  *bias = int32_t(b);
  return true;
}
