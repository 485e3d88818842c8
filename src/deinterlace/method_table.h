// The nine methods, looked up by id.
#pragma once
#include "deinterlace/kdeint.h"

namespace kdeint {

const DeintMethodEntry* FindMethod(int32_t id);

}  // namespace kdeint

extern "C" {
// Inside a braced linkage block a const object without `extern` would be a definition with
// internal linkage, so each declaration spells it out to reach the method's own table.
extern const DeintMethodOps kWeaveMethodOps;
extern const DeintMethodOps kBlendMethodOps;
extern const DeintMethodOps kBobMethodOps;
extern const DeintMethodOps kVtlinMethodOps;
extern const DeintMethodOps kVtmedMethodOps;
extern const DeintMethodOps kKavideoMethodOps;
extern const DeintMethodOps kKpadMethodOps;
extern const DeintMethodOps kKeadMethodOps;
}
