/*
 * Guards one handle with a mutex; a non-null handle is also the sign that there is a console to
 * release.
 */
#include "engine/base/performance_console.h"

#include <windows.h>

#include <mutex>

namespace {
std::mutex g_mutex;
HANDLE g_output = nullptr;  // set only while this module's console is open
}  // namespace

void Engine_NotePerformanceConsoleOpened(void* output) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_output = output;
}

void* Engine_PerformanceConsoleOutput() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_output;
}

void Engine_ClosePerformanceConsole() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_output) return;
  CloseHandle(g_output);
  // Cleared under the lock, so a second call returns early.
  g_output = nullptr;
  FreeConsole();
}
