/*
 * Remembers whether a console was opened, so that closing frees it once.
 */
#include "engine/performance_console.h"

#include <windows.h>

#include <atomic>

namespace {
std::atomic<bool> g_console_opened{false};
}

void Engine_NotePerformanceConsoleOpened() { g_console_opened.store(true); }

void Engine_ClosePerformanceConsole() {
  // The exchange tests and clears in one step, so concurrent closers cannot both free it.
  if (g_console_opened.exchange(false)) FreeConsole();
}
