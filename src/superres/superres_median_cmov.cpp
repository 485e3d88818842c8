// Medians of 6 and 8 values without branches, compiled to conditional moves.
#include "superres/superres_dsp.h"
#include "superres/superres_median_network.h"

uint8_t SuperRes2xMedian6_CMOV(const uint8_t* list) {
  return superres_median::Median6(list);
}
uint8_t SuperRes2xMedian8_CMOV(const uint8_t* list) {
  return superres_median::Median8(list);
}
