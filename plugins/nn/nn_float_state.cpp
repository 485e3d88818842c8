#include "nn/nn_float_state.h"

// As instructions the assembler takes without the SSE flags: this file stays
// at the baseline, and MXCSR is touched only where the caller found SSE.
NnFloatState NnCaptureFloatState(bool sse) {
  NnFloatState s;
  s.sse = sse;
#if defined(__i386__) || defined(__x86_64__)
  asm volatile("fnstcw %0" : "=m"(s.x87));
  if (sse) asm volatile("stmxcsr %0" : "=m"(s.mxcsr));
#endif
  return s;
}

void NnApplyFloatState(const NnFloatState& s) {
#if defined(__i386__) || defined(__x86_64__)
  asm volatile("fldcw %0" : : "m"(s.x87));
  if (s.sse) asm volatile("ldmxcsr %0" : : "m"(s.mxcsr));
#endif
}
