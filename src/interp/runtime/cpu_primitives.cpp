/*
 * Thin C-linkage wrappers over the compiler's atomic builtin, the cpuid.h helpers and the
 * platform's instruction probe.
 */
#include "interp/runtime/cpu_primitives.h"

#include <cpuid.h>

#include "platform/cpu/cpu_probe.h"

extern "C" int32_t TweenerCompareExchange32(volatile int32_t* destination, int32_t exchange,
                                            int32_t comparand) {
  // The builtin takes the comparand before the new value, the reverse of this function's own
  // parameter order.
  return __sync_val_compare_and_swap(destination, comparand, exchange);
}

extern "C" void TweenerCpuId(uint32_t regs[4]) {
  // regs carries the request in and the answer out, so both inputs are read before anything is
  // stored.
  const unsigned leaf = regs[0], subleaf = regs[2];
  // __get_cpuid_max answers 0 where the CPUID instruction itself is missing.
  if (__get_cpuid_max(leaf & 0x80000000u, nullptr) == 0) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    return;
  }
  unsigned a, b, c, d;
  __cpuid_count(leaf, subleaf, a, b, c, d);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
}

extern "C" bool TweenerProbeSse(void) {
  return kaplat::TestInstructionRuns(kaplat::ProbeInsn::kSse);
}

extern "C" bool TweenerProbeSse2(void) {
  return kaplat::TestInstructionRuns(kaplat::ProbeInsn::kSse2);
}
