// What the AI tests ask of the program that runs them: its folder, where the
// stage looks for plug-ins, and the kind of system it sees.
#pragma once

#include <windows.h>

#include <string>

namespace aisrtest {

// The folder of this program, with a final backslash.
inline std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  return s.substr(0, s.rfind(L'\\') + 1);
}

// A 32-bit program on a 64-bit system (WoW64).
inline bool Is64BitSystem() {
  SYSTEM_INFO info = {};
  GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

}  // namespace aisrtest
