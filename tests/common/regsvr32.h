// Runs Wine's regsvr32 silently on a module and returns its exit code (0 on
// success), or the launch failure with the top bit set.
#pragma once

#include <windows.h>

#include <string>

#include "child_process.h"

inline DWORD RunRegsvr32(const std::wstring& args) {
  return RunChild(L"regsvr32.exe /s " + args, 60000).code;
}
