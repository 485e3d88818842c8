#include "platform/cpu/cpu_probe.h"

#include <windows.h>
#include <cpuid.h>

#include <mutex>

// The probes are tiny assembly routines with labels on the instruction under
// test and on the instruction after it. The vectored handler recognises an
// illegal-instruction exception at exactly the armed probe address and resumes
// after it, so a real exception anywhere else is left to other handlers.
extern "C" {
void ka_probe_sse(void);
void ka_probe_sse2(void);
void ka_probe_ud2(void);
extern const char ka_probe_sse_at[], ka_probe_sse_end[];
extern const char ka_probe_sse2_at[], ka_probe_sse2_end[];
extern const char ka_probe_ud2_at[], ka_probe_ud2_end[];
}

asm(".text\n"
    ".globl _ka_probe_sse, _ka_probe_sse_at, _ka_probe_sse_end\n"
    "_ka_probe_sse:\n"
    "_ka_probe_sse_at:\n"
    "  .byte 0x0f, 0x57, 0xc0\n"  // xorps xmm0, xmm0
    "_ka_probe_sse_end:\n"
    "  ret\n"
    ".globl _ka_probe_sse2, _ka_probe_sse2_at, _ka_probe_sse2_end\n"
    "_ka_probe_sse2:\n"
    "_ka_probe_sse2_at:\n"
    "  .byte 0x66, 0x0f, 0x57, 0xc0\n"  // xorpd xmm0, xmm0
    "_ka_probe_sse2_end:\n"
    "  ret\n"
    ".globl _ka_probe_ud2, _ka_probe_ud2_at, _ka_probe_ud2_end\n"
    "_ka_probe_ud2:\n"
    "_ka_probe_ud2_at:\n"
    "  .byte 0x0f, 0x0b\n"  // ud2
    "_ka_probe_ud2_end:\n"
    "  ret\n");

namespace kaplat {
namespace {

std::mutex g_probe_lock;  // one armed probe at a time
const char* volatile g_armed_at = nullptr;
const char* volatile g_armed_end = nullptr;
volatile LONG g_faulted = 0;
bool g_force_fault[2] = {false, false};

LONG CALLBACK ProbeHandler(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode != STATUS_ILLEGAL_INSTRUCTION)
    return EXCEPTION_CONTINUE_SEARCH;
  const char* at = g_armed_at;
  if (!at || reinterpret_cast<const char*>(info->ContextRecord->Eip) != at)
    return EXCEPTION_CONTINUE_SEARCH;
  g_faulted = 1;
  info->ContextRecord->Eip = reinterpret_cast<DWORD>(g_armed_end);
  return EXCEPTION_CONTINUE_EXECUTION;
}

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
  void (*probe)(void);
  if (g_force_fault[slot]) {
    probe = ka_probe_ud2;
    g_armed_at = ka_probe_ud2_at;
    g_armed_end = ka_probe_ud2_end;
  } else if (slot == 0) {
    probe = ka_probe_sse;
    g_armed_at = ka_probe_sse_at;
    g_armed_end = ka_probe_sse_end;
  } else {
    probe = ka_probe_sse2;
    g_armed_at = ka_probe_sse2_at;
    g_armed_end = ka_probe_sse2_end;
  }
  g_faulted = 0;
  void* handler = AddVectoredExceptionHandler(1, ProbeHandler);
  if (!handler) {
    g_armed_at = nullptr;
    return false;  // cannot guard the probe, so do not risk running it
  }
  probe();
  RemoveVectoredExceptionHandler(handler);
  g_armed_at = nullptr;
  return g_faulted == 0;
}

void ForceProbeFaultForTest(ProbeInsn insn, bool fault) {
  std::lock_guard<std::mutex> hold(g_probe_lock);
  g_force_fault[insn == ProbeInsn::kSse ? 0 : 1] = fault;
}

}  // namespace kaplat
