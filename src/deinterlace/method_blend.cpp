// Blend: the woven frame low-passed vertically with weights 1, 2, 1, which
// trades combing for a soft double image. Output A weaves the current frame
// with itself; output B takes its own field from the next frame.
#include <string.h>

#include "deinterlace/blend_rows.h"
#include "deinterlace/deint_planes.h"
#include "deinterlace/method_table.h"
#include "deinterlace/simple_state.h"

namespace {

int32_t BlendProcess(void* state, const DeintFrameRecord* r) {
  const kdeint::SimpleState& s = *static_cast<const kdeint::SimpleState*>(state);
  const kdeint::BlendRowFn row_fn = kdeint::SelectBlendRow(s.cpu);
  kdeint::ForEachOutputPlane(*r, s.width, s.height, s.fourcc, [&](const kdeint::PlaneJob& j) {
    const uint8_t* own_src = (j.output == 1 && j.next) ? j.next : j.cur;
    auto w = [&](int y) {
      return kdeint::Row(kdeint::IsOwnLine(j, y) ? own_src : j.cur, j.src_stride, y);
    };
    for (int y = 0; y < j.height; ++y) {
      if (kdeint::IsOwnLine(j, y) && !j.write_own) continue;
      uint8_t* out = kdeint::Row(j.dst, j.dst_stride, y);
      if (y == 0 || y == j.height - 1)
        memcpy(out, w(y), j.width);
      else
        row_fn(out, w(y - 1), w(y), w(y + 1), j.width);
    }
  });
  return 0;
}

}  // namespace

extern "C" const DeintMethodOps kBlendMethodOps = {kdeint::SimpleCreate, kdeint::SimpleDestroy,
                                                   BlendProcess, nullptr};
