#include "filter/dshow/filter_log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

void FilterLog(const char* format, ...) {
  char line[512];
  int n = std::snprintf(line, sizeof line, "[Error] KaVideoProc: ");
  va_list args;
  va_start(args, format);
  std::vsnprintf(line + n, sizeof line - n - 2, format, args);
  va_end(args);
  size_t len = std::strlen(line);
  line[len] = '\n';
  line[len + 1] = '\0';
  OutputDebugStringA(line);
}
