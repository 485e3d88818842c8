// Bob: every output is the line average of its own field.
#include "deinterlace/line_average.h"
#include "deinterlace/method_table.h"
#include "deinterlace/simple_state.h"

namespace {

int32_t BobProcess(void* state, const DeintFrameRecord* r) {
  const kdeint::SimpleState& s = *static_cast<const kdeint::SimpleState*>(state);
  kdeint::ForEachOutputPlane(*r, s.width, s.height, s.fourcc, kdeint::LineAverage);
  return 0;
}

}  // namespace

extern "C" const DeintMethodOps kBobMethodOps = {kdeint::SimpleCreate, kdeint::SimpleDestroy,
                                                 BobProcess, nullptr};
