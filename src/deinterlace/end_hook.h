// End-of-SIMD hooks: one of them runs after every process call, so MMX
// kernels need not clear the MMX state after each row.
#pragma once

namespace kdeint {

void EndHookNothing();
void EndHookEmms();  // only on processors with MMX

}  // namespace kdeint
