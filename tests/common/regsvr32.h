// Runs Wine's regsvr32 silently on a module and returns its exit code (0 on
// success), or the launch failure with the top bit set.
#pragma once

#include <windows.h>

#include <string>

inline DWORD RunRegsvr32(const std::wstring& args) {
  std::wstring cmd = L"regsvr32.exe /s " + args;
  STARTUPINFOW si = {sizeof(si)};
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return GetLastError() | 0x80000000u;
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = 0xffffffff;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}
