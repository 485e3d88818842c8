// SSSE3 8-bit horizontal kernels: the SSE2 walk with lanes joined by
// horizontal adds (JoinHadd).
#include "resample/hfilter8_x86.inl"

KA_RESAMPLER_HFILTER8_FAMILY(SSSE3, JoinHadd, true)
