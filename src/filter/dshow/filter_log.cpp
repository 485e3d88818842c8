#include "filter/dshow/filter_log.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/log/logger.h"

namespace {

void LogLine(int32_t level, const char* format, va_list args) {
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  // Lines may quote configuration text, which can carry any bytes: UTF-8 in.
  g_engineLogger.Log(level, L"KaVideoProc: %s", Utf8ToWide(line).c_str());
}

}  // namespace

void FilterLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogLine(2, format, args);
  va_end(args);
}

void FilterWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogLine(1, format, args);
  va_end(args);
}
