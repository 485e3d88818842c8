// The processor primitives the interpolator's start-up is built on: an atomic
// compare-and-exchange for its process-wide once-guard, CPUID, and the two
// test instructions that tell whether SSE and SSE2 really run.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Stores exchange into *destination when it equals comparand, as one atomic
// step (a full barrier); returns the previous value in either case.
int32_t TweenerCompareExchange32(volatile int32_t* destination, int32_t exchange,
                                 int32_t comparand);

// CPUID for the leaf in regs[0] (sub-leaf regs[2]); EAX, EBX, ECX and EDX go
// to regs[0..3]. A processor without CPUID gives four zeros.
void TweenerCpuId(uint32_t regs[4]);

// Each runs one instruction of its extension (xorps, xorpd) under the
// platform's illegal-instruction guard and says whether it ran.
bool TweenerProbeSse(void);
bool TweenerProbeSse2(void);

#ifdef __cplusplus
}
#endif
