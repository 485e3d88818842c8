// Half-pel samples as every kernel forms them: byte averages of a sample with
// its horizontal neighbour (`step` bytes on: 1, or 2 for interleaved pairs)
// and with the sample below, and the centre as the average of the two row
// averages. The predictors and the SADs share them, so a vector is priced on
// exactly the samples that would be rendered for it.
#pragma once
#include <stdint.h>

#include "mcihq/kernels/ramp.h"

namespace mcihq {
namespace {

template <int kHx, int kHy>
inline int HalfPel(const uint8_t* row, const uint8_t* below, int x, int step) {
  if (kHx && kHy) return Avg(Avg(row[x], row[x + step]), Avg(below[x], below[x + step]));
  if (kHx) return Avg(row[x], row[x + step]);
  if (kHy) return Avg(row[x], below[x]);
  return row[x];
}

}  // namespace
}  // namespace mcihq
