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
  g_engineLogger.Log(2, L"KaVideoProc: %s", wide.c_str());
}

void FilterWarning(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // Configuration texts may carry any bytes: the line goes in as UTF-8.
  g_engineLogger.Log(1, L"KaVideoProc: %s", Utf8ToWide(line).c_str());
}
