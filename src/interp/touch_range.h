// The line pairs that the memory touch reads and the range prefetch hints:
// pair k covers p + 128k and p + 128k + 64, for k below
// max(1, ceil((bytes / 4 - 16) / 32)).
#pragma once
#include <stdint.h>

namespace tweener {

inline int32_t TouchLinePairs(int32_t bytes) {
  const int32_t over = bytes / 4 - 16;
  return over > 0 ? (over + 31) / 32 : 1;
}

}  // namespace tweener
