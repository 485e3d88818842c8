// Build-folder paths as a test program under Wine sees them: the build
// passes Unix paths, which Wine's Z: drive maps to the root of the host.
#pragma once

#include <string>

inline std::wstring WinePath(const std::string& unixPath) {
  std::wstring w = L"Z:";
  for (char c : unixPath) w += (c == '/') ? L'\\' : static_cast<wchar_t>(c);
  return w;
}
