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

// The stems that name the reporting unit in the error lines, one per unit.
namespace ErrorStem {
inline constexpr wchar_t kProc[] = L"AISRProc";
inline constexpr wchar_t kMarlinProxy[] = L"MarlinProxy";
inline constexpr wchar_t kHeronProxy[] = L"HeronProxy";
inline constexpr wchar_t kPloverProxy[] = L"PloverProxy";
}  // namespace ErrorStem

// The line of a failed back-end call:
//   [Error] KaVideoProc: ..\..\src\<stem>, <function>, line(<line>), ErrorCode: <hr>, ErrorMessage:
//   <text>
// with the code as its 32-bit pattern in lower-case hexadecimal and the
// system's text for it (nothing when it has none). Written under the log's
// mutex; the stream's number formatting is left as it was.
// line is not where the call stands in the source: it is the fixed log
// identifier of the reporting site (308 and 310 for the processor's submission
// and fetch, 345 for a tile, 50, 57 and 58 for Marlin's initialisation,
// submission and run, 34 and 32 for Heron's and Plover's initialisation),
// written at each call and the same whatever the code around it becomes.
void LogBackendError(const wchar_t* stem, const wchar_t* function, int32_t line, HRESULT code);
// The same into any logger (tests write into a file of their own).
void LogBackendErrorTo(Logger& log, const wchar_t* stem, const wchar_t* function, int32_t line,
                       HRESULT code);

}  // namespace AISR
