/*
 * Allocates and frees the one malloc block that carries a method's geometry from creation to its
 * process calls.
 */
#include "deinterlace/simple_state.h"

#include <stdlib.h>

#include "deinterlace/deint_planes.h"

namespace kdeint {

void* SimpleCreate(int32_t width, int32_t height, uint32_t fourcc, KdeintCpuFlags cpu,
                   const int32_t*, int32_t option_count) {
  // Refusal comes before the allocation, so a null return leaves nothing to free.
  if (option_count > 0 || !AcceptsGeometry(width, height, fourcc)) return nullptr;
  SimpleState* s = static_cast<SimpleState*>(malloc(sizeof(SimpleState)));
  if (!s) return nullptr;
  s->width = width;
  s->height = height;
  s->fourcc = fourcc;
  s->cpu = cpu;
  return s;
}

void SimpleDestroy(void* state) { free(state); }

}  // namespace kdeint
