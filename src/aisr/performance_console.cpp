#include "aisr/performance_console.h"

#include <windows.h>

#include <cstdio>

#include "engine/base/performance_console.h"

namespace AISR {

std::string FormatTimingLine(const PerfCounter& c, const char* label) {
  const uint64_t hours = uint64_t(c.total / 3600.0);
  const double rest = c.total - double(hours * 3600);
  const uint32_t minutes = uint32_t(rest / 60.0);
  const double seconds = rest - double(minutes * 60);
  char line[256];
  std::snprintf(
      line, sizeof line,
      "[%5lld][%10s]cur: %10.2lf, avg: %10.2lf, fps: %10.2lf total_time: %02llu:%02u:%05.2f\n",
      static_cast<long long>(c.frameCount), label, c.current * 1000.0,
      c.total / double(c.frameCount) * 1000.0, double(c.frameCount) / c.total,
      static_cast<unsigned long long>(hours), minutes, seconds);
  return line;
}

void PerfCounter::Print(const char* label) const {
  HANDLE output = Engine_PerformanceConsoleOutput();
  if (!output) return;
  const std::string line = FormatTimingLine(*this, label);
  DWORD written = 0;
  WriteFile(output, line.data(), DWORD(line.size()), &written, nullptr);
}

bool ReadPerfSwitch() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\loka\\AISR", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  DWORD type = 0, value = 0, size = sizeof value;
  const LONG result = RegQueryValueExW(key, L"performancetest", nullptr, &type,
                                       reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value &&
         int32_t(value) > 0;
}

bool OpenPerfConsole() {
  if (Engine_PerformanceConsoleOutput()) return true;
  // A process that has a console already (a console host) keeps it. A new
  // console would also take over the standard handles, which a host may have
  // pointed elsewhere (a pipe): they are put back, and the timing lines go
  // through a handle of our own.
  const DWORD kinds[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE standard[3];
  for (int i = 0; i < 3; ++i) standard[i] = GetStdHandle(kinds[i]);
  if (!AllocConsole()) return false;
  for (int i = 0; i < 3; ++i) SetStdHandle(kinds[i], standard[i]);
  HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (output == INVALID_HANDLE_VALUE) {
    FreeConsole();
    return false;
  }
  Engine_NotePerformanceConsoleOpened(output);
  HWND window = GetConsoleWindow();
  if (window && !IsWindowVisible(window)) ShowWindow(window, SW_SHOW);
  return true;
}

}  // namespace AISR
