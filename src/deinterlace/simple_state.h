// The plain state of the methods that keep nothing but their geometry
// (weave, blend, bob, vtlin, vtmed, kpad): one heap block, freed by destroy.
#pragma once
#include <stdint.h>

#include "deinterlace/kdeint.h"

namespace kdeint {

struct SimpleState {
  int32_t width, height;
  uint32_t fourcc;
  KdeintCpuFlags cpu;
};

// Refuses options, unknown formats and planes too small to deinterlace.
void* SimpleCreate(int32_t width, int32_t height, uint32_t fourcc, KdeintCpuFlags cpu,
                   const int32_t* options, int32_t option_count);
void SimpleDestroy(void* state);

}  // namespace kdeint
