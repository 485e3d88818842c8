// Processor feature probing shared by the pixel libraries.
//
// Each library keeps its own feature bits and masks; this helper only answers
// the two questions they all ask: what CPUID reports, and whether a test
// instruction of an extension actually runs (an OS that does not save the SSE
// state makes SSE instructions raise an illegal-instruction exception even when
// CPUID advertises them).
#pragma once
#include <stdint.h>

namespace kaplat {

struct CpuidBits {
  bool has_cpuid;    // false on processors without the CPUID instruction
  uint32_t edx1;     // leaf 1 EDX: MMX bit 23, CMOV bit 15, SSE bit 25, SSE2 bit 26
  uint32_t ecx1;     // leaf 1 ECX: SSE3 bit 0, SSSE3 bit 9, FMA bit 12, OSXSAVE bit 27, AVX bit 28
  uint32_t ebx7;     // leaf 7 EBX: AVX2 bit 5; 0 where leaf 7 does not exist
  uint32_t xcr0;     // XGETBV(0): the register state the OS saves; 0 without OSXSAVE
};

enum CpuidBit : uint32_t {
  kEdxCmov = 1u << 15,
  kEdxMmx = 1u << 23,
  kEdxSse = 1u << 25,
  kEdxSse2 = 1u << 26,
  kEcxSse3 = 1u << 0,
  kEcxSsse3 = 1u << 9,
  kEcxFma = 1u << 12,
  kEcxOsxsave = 1u << 27,
  kEcxAvx = 1u << 28,
  kEbx7Avx2 = 1u << 5,
  kXcr0Sse = 1u << 1,  // the OS saves the XMM registers ...
  kXcr0Ymm = 1u << 2,  // ... and their upper halves
};

// CPUID claims AVX and AVX2 and the OS saves the full YMM registers across
// context switches; without the latter AVX instructions fault or, worse,
// lose the upper halves.
bool Avx2Claimed(const CpuidBits& bits);

CpuidBits ReadCpuid();

enum class ProbeInsn {
  kSse,   // xorps xmm0, xmm0
  kSse2,  // xorpd xmm0, xmm0
  kAvx2,  // vpaddd ymm0, ymm0, ymm0
};

// Runs the extension's test instruction. Returns false when it raised an
// illegal-instruction exception (the exception is caught and skipped).
bool TestInstructionRuns(ProbeInsn insn);

// Test hook: while set, the probe of `insn` executes an instruction that is
// always illegal (ud2) in place of its own, so the cleared path runs for real.
void ForceProbeFaultForTest(ProbeInsn insn, bool fault);

}  // namespace kaplat
