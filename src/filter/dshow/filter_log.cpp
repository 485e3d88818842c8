#include "filter/dshow/filter_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/log/logger.h"

void FilterLog(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // The filter's own texts are ASCII.
  const std::string narrow = line;
  const std::wstring wide(narrow.begin(), narrow.end());
  // Most of these lines come once per sample: a run of the same line is
  // counted, not written again.
  g_engineLogger.LogRepeatable(2, L"KaVideoProc: %s", wide.c_str());
}
