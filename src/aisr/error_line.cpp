/*
 * Writes the AI subsystem's lines to the engine's logger. Plain texts go through Log as arguments
 * of a fixed format, while back-end failures are composed piece by piece on the log's stream with
 * its mutex held.
 */
#include "aisr/error_line.h"

#include "engine/log/logger.h"

namespace AISR {

void LogError(const char* text) {
  g_engineLogger.Log(2, L"%s%s", kModuleLinePrefix, Utf8ToWide(text).c_str());
}

void LogInfo(const wchar_t* text) { g_engineLogger.Log(0, L"%s%s", kModuleLinePrefix, text); }

void LogBackendError(const wchar_t* stem, const wchar_t* function, int32_t line, HRESULT code) {
  LogBackendErrorTo(g_engineLogger, stem, function, line, code);
}

void LogBackendErrorTo(Logger& log, const wchar_t* stem, const wchar_t* function, int32_t line,
                       HRESULT code) {
  // The system's text first, outside the lock.
  wchar_t* message = nullptr;
  // The system allocates the text and stores its address in message, which stays null when the
  // call fails. Inserts such as %1 stay unexpanded, since no arguments are passed.
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, DWORD(code), 0x400, reinterpret_cast<wchar_t*>(&message), 0, nullptr);

  std::lock_guard<std::mutex> lock(log.Mutex());
  if (log.Writable()) {
    std::wostream& out = log.Stream();
    const std::ios_base::fmtflags flags = out.flags();
    log.WritePrefix(2);
    // The unsigned cast prints the bit pattern: E_FAIL gives 80004005.
    out << kModuleLinePrefix << L"..\\..\\src\\" << stem << L", " << function << L", line("
        << std::dec << line << L"), ErrorCode: " << std::hex << std::nouppercase << uint32_t(code)
        << L", ErrorMessage: ";
    out.flags(flags);
    if (message) out << message;
    log.EndLine();
  }
  // Outside the writable check, so the buffer is freed even when nothing was logged.
  if (message) LocalFree(message);
}

}  // namespace AISR
