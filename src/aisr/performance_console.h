// Per-frame timing of the AI stage, shown in a console window of its own when
// the current user's registry value asks for it.
#pragma once

#include <cstdint>
#include <string>

namespace AISR {

struct PerfCounter {
  int64_t start;          // QueryPerformanceCounter at the start of the frame
  int64_t end;            // and at its end
  uint64_t frameCount;    // frames timed so far
  double total;           // seconds of all timed frames
  double secondsPerTick;  // 1 / QueryPerformanceFrequency
  double current;         // seconds of the last frame

  // Writes the timing line to the console this module opened; nothing
  // without one.
  void Print(const char* label) const;
};

// The line Print writes, ending in a line feed.
std::string FormatTimingLine(const PerfCounter& counter, const char* label);

// "performancetest" under HKEY_CURRENT_USER\software\loka\AISR: true for a
// REG_DWORD above zero; any other type, size or value leaves timing off.
bool ReadPerfSwitch();

// Allocates a console and shows its window. True when this module has a
// console of its own to write to (opened now or earlier); false when the
// process keeps whatever console or output it had.
bool OpenPerfConsole();

}  // namespace AISR
