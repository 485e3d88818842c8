/*
 * Turns printf-style messages into lines of the engine's logger: the variadic functions differ
 * only in the level and repeat handling they pass to one shared helper, and the refused-picture
 * line goes out through FilterLog.
 */
#include "filter/dshow/filter_log.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/log/logger.h"
#include "records/format_limits.h"

namespace {

void LogLine(int32_t level, bool perSample, const char* format, va_list args) {
  char line[512];
  // Cuts a longer message to 511 bytes plus the terminator, so a long quoted text loses its tail.
  std::vsnprintf(line, sizeof line, format, args);
  // Lines may quote configuration text, which can carry any bytes: UTF-8 in.
  const std::wstring text = Utf8ToWide(line);
  if (perSample) {
    // The text goes in as an argument, never as the format, so a percent sign in quoted
    // configuration is printed as it stands.
    g_engineLogger.LogRepeatable(level, L"KaVideoProc: %s", text.c_str());
  } else {
    g_engineLogger.Log(level, L"KaVideoProc: %s", text.c_str());
  }
}

}  // namespace

void FilterLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogLine(2, false, format, args);
  va_end(args);
}

void FilterWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogLine(1, false, format, args);
  va_end(args);
}

void FilterSampleLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogLine(2, true, format, args);
  va_end(args);
}

void LogRefusedPicture(const char* what, const VideoFormat& format) {
  // The casts make the limits match %d, since variadic arguments are not converted to the type the
  // format names.
  FilterLog("%s %dx%d, pixel aspect %d:%d refused: the engine takes %dx%d to %dx%d and pixel "
            "aspects from 1:%d to %d:1",
            what, format.width, format.height, format.parX, format.parY, int(kFormatMinWidth),
            int(kFormatMinHeight), int(kFormatMaxSide), int(kFormatMaxSide),
            int(kFormatMaxAspectSpread), int(kFormatMaxAspectSpread));
}
