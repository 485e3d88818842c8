#include "platform/cpu/cpu_probe.h"

#include "platform/cpu/probe_guard.h"

#include <cpuid.h>

#include <mutex>

// The probes are tiny assembly routines with labels on the instruction under
// test and on the instruction after it, so the guard can skip exactly that
// instruction when it is illegal.
extern "C" {
void ka_probe_sse(void);
void ka_probe_sse2(void);
void ka_probe_avx2(void);
void ka_probe_ud2(void);
void ka_clear_upper_halves(void);
extern const char ka_probe_sse_at[], ka_probe_sse_end[];
extern const char ka_probe_sse2_at[], ka_probe_sse2_end[];
extern const char ka_probe_avx2_at[], ka_probe_avx2_end[];
extern const char ka_probe_ud2_at[], ka_probe_ud2_end[];
}

// Win32 on i686 prefixes C names with an underscore; ELF does not.
#ifdef _WIN32
#define KA_PROBE_SYMBOL(name) "_" #name
#else
#define KA_PROBE_SYMBOL(name) #name
#endif

asm(".text\n"
    ".globl " KA_PROBE_SYMBOL(ka_probe_sse) ", " KA_PROBE_SYMBOL(ka_probe_sse_at) ", "
    KA_PROBE_SYMBOL(ka_probe_sse_end) "\n"
    KA_PROBE_SYMBOL(ka_probe_sse) ":\n"
    KA_PROBE_SYMBOL(ka_probe_sse_at) ":\n"
    "  .byte 0x0f, 0x57, 0xc0\n"  // xorps xmm0, xmm0
    KA_PROBE_SYMBOL(ka_probe_sse_end) ":\n"
    "  ret\n"
    ".globl " KA_PROBE_SYMBOL(ka_probe_sse2) ", " KA_PROBE_SYMBOL(ka_probe_sse2_at) ", "
    KA_PROBE_SYMBOL(ka_probe_sse2_end) "\n"
    KA_PROBE_SYMBOL(ka_probe_sse2) ":\n"
    KA_PROBE_SYMBOL(ka_probe_sse2_at) ":\n"
    "  .byte 0x66, 0x0f, 0x57, 0xc0\n"  // xorpd xmm0, xmm0
    KA_PROBE_SYMBOL(ka_probe_sse2_end) ":\n"
    "  ret\n"
    ".globl " KA_PROBE_SYMBOL(ka_probe_avx2) ", " KA_PROBE_SYMBOL(ka_probe_avx2_at) ", "
    KA_PROBE_SYMBOL(ka_probe_avx2_end) "\n"
    KA_PROBE_SYMBOL(ka_probe_avx2) ":\n"
    KA_PROBE_SYMBOL(ka_probe_avx2_at) ":\n"
    "  .byte 0xc5, 0xfd, 0xfe, 0xc0\n"  // vpaddd ymm0, ymm0, ymm0
    KA_PROBE_SYMBOL(ka_probe_avx2_end) ":\n"
    "  ret\n"
    ".globl " KA_PROBE_SYMBOL(ka_clear_upper_halves) "\n"
    KA_PROBE_SYMBOL(ka_clear_upper_halves) ":\n"
    "  .byte 0xc5, 0xf8, 0x77\n"  // vzeroupper
    "  ret\n"
    ".globl " KA_PROBE_SYMBOL(ka_probe_ud2) ", " KA_PROBE_SYMBOL(ka_probe_ud2_at) ", "
    KA_PROBE_SYMBOL(ka_probe_ud2_end) "\n"
    KA_PROBE_SYMBOL(ka_probe_ud2) ":\n"
    KA_PROBE_SYMBOL(ka_probe_ud2_at) ":\n"
    "  .byte 0x0f, 0x0b\n"  // ud2
    KA_PROBE_SYMBOL(ka_probe_ud2_end) ":\n"
    "  ret\n");

namespace kaplat {
namespace {

std::mutex g_probe_lock;  // one armed probe at a time
bool g_force_fault[3] = {false, false, false};

int Slot(ProbeInsn insn) { return insn == ProbeInsn::kSse ? 0 : insn == ProbeInsn::kSse2 ? 1 : 2; }

// XGETBV with ECX = 0, as bytes: assemblers of every vintage take them.
uint32_t ReadXcr0() {
  uint32_t lo, hi;
  asm volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(0));
  return lo;
}

}  // namespace

CpuidBits ReadCpuid() {
  CpuidBits bits{false, 0, 0, 0, 0};
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d)) {  // also checks that CPUID exists
    bits.has_cpuid = true;
    bits.edx1 = d;
    bits.ecx1 = c;
    // XGETBV is an illegal instruction until the OS has enabled it.
    if (c & kEcxOsxsave) bits.xcr0 = ReadXcr0();
  }
  if (bits.has_cpuid && __get_cpuid_count(7, 0, &a, &b, &c, &d))
    bits.ebx7 = b;  // checks the top leaf
  return bits;
}

bool Avx2Claimed(const CpuidBits& bits) {
  const uint32_t saved = kXcr0Sse | kXcr0Ymm;
  return bits.has_cpuid && (bits.ecx1 & kEcxOsxsave) && (bits.ecx1 & kEcxAvx) &&
         (bits.ebx7 & kEbx7Avx2) && (bits.xcr0 & saved) == saved;
}

bool TestInstructionRuns(ProbeInsn insn) {
  std::lock_guard<std::mutex> hold(g_probe_lock);
  const int slot = Slot(insn);
  if (g_force_fault[slot]) return RunProbeGuarded(ka_probe_ud2, ka_probe_ud2_at, ka_probe_ud2_end);
  if (slot == 0) return RunProbeGuarded(ka_probe_sse, ka_probe_sse_at, ka_probe_sse_end);
  if (slot == 1) return RunProbeGuarded(ka_probe_sse2, ka_probe_sse2_at, ka_probe_sse2_end);
  // A 256-bit instruction leaves the upper halves in use, which makes later
  // SSE code slow on some processors until they are cleared; only a probe
  // that ran may clear them, as the clearing is an AVX instruction too.
  const bool ran = RunProbeGuarded(ka_probe_avx2, ka_probe_avx2_at, ka_probe_avx2_end);
  if (ran) ka_clear_upper_halves();
  return ran;
}

void ForceProbeFaultForTest(ProbeInsn insn, bool fault) {
  std::lock_guard<std::mutex> hold(g_probe_lock);
  g_force_fault[Slot(insn)] = fault;
}

}  // namespace kaplat
