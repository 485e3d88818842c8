// Medians of 6 and 8 values without branches: a min/max sorting network,
// whose compare-exchanges the compiler turns into conditional moves.
#include "superres/superres_dsp.h"

namespace {

inline void Order(int32_t& a, int32_t& b) {
  const int32_t lo = a < b ? a : b;
  const int32_t hi = a < b ? b : a;
  a = lo;
  b = hi;
}

// Odd-even transposition sort: N rounds of independent compare-exchanges.
template <int N>
uint8_t MiddleMean(const uint8_t* list) {
  int32_t v[N];
  for (int i = 0; i < N; ++i) v[i] = list[i];
  for (int round = 0; round < N; ++round)
    for (int i = round & 1; i + 1 < N; i += 2) Order(v[i], v[i + 1]);
  return uint8_t((v[N / 2 - 1] + v[N / 2]) >> 1);
}

}  // namespace

uint8_t SuperRes2xMedian6_CMOV(const uint8_t* list) { return MiddleMean<6>(list); }
uint8_t SuperRes2xMedian8_CMOV(const uint8_t* list) { return MiddleMean<8>(list); }
