// The probe guard on Win32: a vectored exception handler, since GCC has no
// structured exception handling.
#include "platform/cpu/probe_guard.h"

#include <windows.h>

namespace kaplat {
namespace {

const char* volatile g_armed_at = nullptr;
const char* volatile g_armed_end = nullptr;
volatile LONG g_faulted = 0;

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

bool RunProbeGuarded(void (*probe)(void), const char* at, const char* end) {
  g_armed_at = at;
  g_armed_end = end;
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

}  // namespace kaplat
