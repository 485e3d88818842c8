// Medians of short byte lists by min/max sorting networks on locals: no
// branches and no memory round trips, so the compiler keeps the values in
// registers and uses conditional moves. Odd lengths give the middle value,
// even lengths the mean of the two middle values rounded down.
#pragma once
#include <stdint.h>

namespace superres_median {

inline void Order(int32_t& a, int32_t& b) {
  const int32_t lo = a < b ? a : b;
  const int32_t hi = a < b ? b : a;
  a = lo;
  b = hi;
}

inline uint8_t Mean(int32_t a, int32_t b) { return uint8_t((a + b) >> 1); }

inline uint8_t Median3(const uint8_t* l) {
  int32_t a = l[0], b = l[1], c = l[2];
  Order(a, b); Order(b, c); Order(a, b);
  return uint8_t(b);
}

inline uint8_t Median4(const uint8_t* l) {
  int32_t a = l[0], b = l[1], c = l[2], d = l[3];
  Order(a, b); Order(c, d); Order(a, c); Order(b, d); Order(b, c);
  return Mean(b, c);
}

inline uint8_t Median5(const uint8_t* l) {
  int32_t v0 = l[0], v1 = l[1], v2 = l[2], v3 = l[3], v4 = l[4];
  Order(v0, v1); Order(v3, v4); Order(v2, v4); Order(v2, v3); Order(v1, v4);
  Order(v0, v3); Order(v0, v2); Order(v1, v3); Order(v1, v2);
  return uint8_t(v2);
}

inline uint8_t Median6(const uint8_t* l) {
  int32_t v0 = l[0], v1 = l[1], v2 = l[2], v3 = l[3], v4 = l[4], v5 = l[5];
  Order(v1, v2); Order(v4, v5); Order(v0, v2); Order(v3, v5); Order(v0, v1); Order(v3, v4);
  Order(v1, v4); Order(v0, v3); Order(v2, v5); Order(v1, v3); Order(v2, v4); Order(v2, v3);
  return Mean(v2, v3);
}

inline uint8_t Median7(const uint8_t* l) {
  int32_t v0 = l[0], v1 = l[1], v2 = l[2], v3 = l[3], v4 = l[4], v5 = l[5], v6 = l[6];
  Order(v1, v2); Order(v3, v4); Order(v5, v6); Order(v0, v2); Order(v3, v5); Order(v4, v6);
  Order(v0, v1); Order(v4, v5); Order(v2, v6); Order(v0, v4); Order(v1, v5); Order(v0, v3);
  Order(v2, v5); Order(v1, v3); Order(v2, v4); Order(v2, v3);
  return uint8_t(v3);
}

inline uint8_t Median8(const uint8_t* l) {
  int32_t v0 = l[0], v1 = l[1], v2 = l[2], v3 = l[3], v4 = l[4], v5 = l[5], v6 = l[6], v7 = l[7];
  Order(v0, v2); Order(v1, v3); Order(v4, v6); Order(v5, v7); Order(v0, v4); Order(v1, v5);
  Order(v2, v6); Order(v3, v7); Order(v0, v1); Order(v2, v3); Order(v4, v5); Order(v6, v7);
  Order(v2, v4); Order(v3, v5); Order(v1, v4); Order(v3, v6); Order(v1, v2); Order(v3, v4);
  Order(v5, v6);
  return Mean(v3, v4);
}

}  // namespace superres_median
