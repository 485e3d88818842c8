// Weave: the output's own field from the current frame, the other lines from
// the field before it in time (the previous frame for output A, the current
// frame itself for output B).
#include <string.h>

#include "deinterlace/deint_planes.h"
#include "deinterlace/method_table.h"
#include "deinterlace/simple_state.h"

namespace {

int32_t WeaveProcess(void* state, const DeintFrameRecord* r) {
  const kdeint::SimpleState& s = *static_cast<const kdeint::SimpleState*>(state);
  kdeint::ForEachOutputPlane(*r, s.width, s.height, s.fourcc, [](const kdeint::PlaneJob& j) {
    kdeint::CopyOwnLines(j, j.cur);
    const uint8_t* other = (j.output == 0 && j.prev) ? j.prev : j.cur;
    for (int y = j.own_even ? 1 : 0; y < j.height; y += 2)
      memcpy(kdeint::Row(j.dst, j.dst_stride, y), kdeint::Row(other, j.src_stride, y), j.width);
  });
  return 0;
}

}  // namespace

extern "C" const DeintMethodOps kWeaveMethodOps = {kdeint::SimpleCreate, kdeint::SimpleDestroy,
                                                   WeaveProcess, nullptr};
