// The end-of-SIMD hook: MMX registers alias the x87 stack, and EMMS hands it
// back to floating point after the MMX and SSE kernels of a call.
#include <mmintrin.h>

#include "mcihq/kernels/mcihq_kernels.h"

extern "C" void MciHqEmms(void) { _mm_empty(); }
