// The AI subsystem's log lines.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class Logger;

namespace AISR {

// The subsystem's lines carry the module's prefix after the level's:
// "[Error] KaVideoProc: <text>". One "[Error] " line with text as it is
// (UTF-8); never read as a format.
void LogError(const char* text);
// One "[Info] " line, likewise.
void LogInfo(const wchar_t* text);

// The line of a failed back-end call:
//   [Error] KaVideoProc: ..\..\src\<stem>, <function>, line(<line>), ErrorCode: <hr>, ErrorMessage: <text>
// with the code as its 32-bit pattern in lower-case hexadecimal and the
// system's text for it (nothing when it has none). Written under the log's
// mutex; the stream's number formatting is left as it was.
void LogBackendError(const wchar_t* stem, const wchar_t* function, int32_t line, HRESULT code);
// The same into any logger (tests write into a file of their own).
void LogBackendErrorTo(Logger& log, const wchar_t* stem, const wchar_t* function, int32_t line,
                       HRESULT code);

}  // namespace AISR
