// Motion estimation of a loaded pair. The block search is not built yet:
// every pair counts as unfit, so interior phases show the nearer frame.
#include "mcihq/mcihq_context.h"

extern "C" void MciHqEstimateMotion(MciHqContext* c) { c->fallback = 1; }
