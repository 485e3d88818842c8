#include <mmintrin.h>

#include "deinterlace/end_hook.h"

namespace kdeint {

void EndHookNothing() {}

// MMX registers alias the x87 stack; EMMS hands it back to floating point.
void EndHookEmms() { _mm_empty(); }

}  // namespace kdeint
