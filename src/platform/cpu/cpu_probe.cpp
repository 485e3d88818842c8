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
void ka_probe_ud2(void);
extern const char ka_probe_sse_at[], ka_probe_sse_end[];
extern const char ka_probe_sse2_at[], ka_probe_sse2_end[];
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
bool g_force_fault[2] = {false, false};

}  // namespace

CpuidBits ReadCpuid() {
  CpuidBits bits{false, 0, 0};
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d)) {  // also checks that CPUID exists
    bits.has_cpuid = true;
    bits.edx1 = d;
    bits.ecx1 = c;
  }
  return bits;
}

bool TestInstructionRuns(ProbeInsn insn) {
  std::lock_guard<std::mutex> hold(g_probe_lock);
  const int slot = insn == ProbeInsn::kSse ? 0 : 1;
  if (g_force_fault[slot]) return RunProbeGuarded(ka_probe_ud2, ka_probe_ud2_at, ka_probe_ud2_end);
  if (slot == 0) return RunProbeGuarded(ka_probe_sse, ka_probe_sse_at, ka_probe_sse_end);
  return RunProbeGuarded(ka_probe_sse2, ka_probe_sse2_at, ka_probe_sse2_end);
}

void ForceProbeFaultForTest(ProbeInsn insn, bool fault) {
  std::lock_guard<std::mutex> hold(g_probe_lock);
  g_force_fault[insn == ProbeInsn::kSse ? 0 : 1] = fault;
}

}  // namespace kaplat
