// The module's text log: a UTF-8 file of whole lines, each starting with a
// level prefix. When the file cannot be opened logging is off and every write
// returns without effect; no error ever reaches a writer.
#pragma once

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>

// Finds the folder the log file goes under; false when there is none.
typedef bool (*AppDataFolderLookup)(std::wstring* folder);

class Logger {
 public:
  // Opens, and empties, <application-data folder><subfolder><fileName>,
  // creating the subfolder's missing levels. The subfolder starts and ends
  // with a backslash.
  Logger(const std::wstring& subfolder, const std::wstring& fileName);
  // The same under the folder that `lookup` names (tests use it).
  Logger(const std::wstring& subfolder, const std::wstring& fileName, AppDataFolderLookup lookup);
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // One line "[Info] " + text; the text is written as it is.
  void Info(const std::wstring& text);

  // One line: the level's prefix and the text that wvsprintfW makes from
  // format and the arguments (at most 1023 characters). The format must be the
  // caller's own literal: text from elsewhere goes in as an argument,
  // Log(2, L"%s", text), so that a '%' in it is never read as a directive.
  void Log(int32_t level, const wchar_t* format, ...);

  // "[Info] ", "[Warning] ", "[Error] " for levels 0, 1, 2; nothing otherwise.
  // The caller holds Mutex().
  void WritePrefix(int32_t level);

  // For writers that compose a line on the stream themselves: hold Mutex()
  // for the whole line, write only while Writable(), and end with EndLine().
  std::mutex& Mutex() { return mutex_; }
  std::wostream& Stream() { return stream_; }
  bool Writable() const { return stream_.is_open() && stream_.good(); }
  void EndLine();

 private:
  void Open(const std::wstring& subfolder, const std::wstring& fileName, AppDataFolderLookup lookup);

  std::wofstream stream_;
  wchar_t formatBuffer_[1024];
  wchar_t streamBuffer_[2048];
  std::mutex mutex_;
};

// The process-wide log, "kvproc.log" in "\Loka\tvx\" under the user's
// application-data folder, opened when the module loads.
extern Logger g_engineLogger;

// Converts zero-terminated UTF-8 (null gives an empty string). Never throws:
// each malformed sequence becomes U+FFFD; characters beyond the 16-bit range
// become surrogate pairs.
std::wstring Utf8ToWide(const char* text);
