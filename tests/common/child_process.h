// Runs a command line as a child process within a time limit. A child that
// is still running when the limit passes is terminated and waited for, so a
// hang costs the caller the limit and leaves no process behind.
#pragma once

#include <windows.h>

#include <string>

// The exit code of a child that was terminated for overrunning its limit.
constexpr DWORD kChildOverranCode = 0x4b4f5652;  // "KOVR"

struct ChildRun {
  bool started = false;
  bool overran = false;     // terminated at the limit
  DWORD code = 0xffffffff;  // exit code; the launch error with the top bit set when not started
};

// `output` (inheritable) receives the child's standard output and error; null
// leaves the child the standard handles it would get anyway and inherits none.
inline ChildRun RunChild(std::wstring commandLine, DWORD limitMs, HANDLE output = nullptr) {
  ChildRun run;
  STARTUPINFOW si = {sizeof si};
  if (output) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = output;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  }
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, output != nullptr, 0, nullptr,
                      nullptr, &si, &pi)) {
    run.code = GetLastError() | 0x80000000u;
    return run;
  }
  run.started = true;
  if (WaitForSingleObject(pi.hProcess, limitMs) != WAIT_OBJECT_0) {
    run.overran = true;
    TerminateProcess(pi.hProcess, kChildOverranCode);
    WaitForSingleObject(pi.hProcess, 10000);  // termination is asynchronous
  }
  GetExitCodeProcess(pi.hProcess, &run.code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return run;
}
