// The module's text log: a UTF-8 file of whole lines, each starting with a
// level prefix. When the file cannot be opened logging is off and every write
// returns without effect; no error ever reaches a writer.
//
// The file opens at the first line, not when the logger is made, so loading
// the module (registration, a host that only lists filters) leaves an earlier
// log alone. The first line of a process starts the file afresh only while no
// other process holds it open; otherwise the lines go after the other
// process's. Every line goes out in one append-only write, so processes
// writing at once never overwrite each other or leave holes.
//
// The file has a bound: the line that brings it to the limit is followed by
// one last line saying that the log was cut, and from then on no process
// writes to it until a new session starts it afresh.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>

// Finds the folder the log file goes under; false when there is none.
typedef bool (*AppDataFolderLookup)(std::wstring* folder);

class Logger {
 public:
  // The file is <application-data folder><subfolder><fileName>; the
  // subfolder starts and ends with a backslash, and its missing levels are
  // created when the file opens.
  Logger(const std::wstring& subfolder, const std::wstring& fileName);
  // The same under the folder that `lookup` names, with another limit in
  // bytes (tests use them).
  Logger(const std::wstring& subfolder, const std::wstring& fileName, AppDataFolderLookup lookup,
         uint64_t limitBytes = kLimitBytes);

  static constexpr uint64_t kLimitBytes = 4u << 20;
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // One line "[Info] " + text; the text is written as it is.
  void Info(const std::wstring& text);

  // One line: the level's prefix and the text that wvsprintfW makes from
  // format and the arguments (at most 1023 characters). The format must be the
  // caller's own literal: text from elsewhere goes in as an argument,
  // Log(2, L"%s", text), so that a '%' in it is never read as a directive.
  void Log(int32_t level, const wchar_t* format, ...);

  // For errors that can come once per sample: like Log, but a line equal to
  // the last one written this way is counted instead of written. The count
  // goes out as "<line> (repeated N more times)" when it reaches 10, 100,
  // 1000, ..., and once more when a different line comes this way or the
  // logger closes, so a stream of bad samples writes a handful of lines.
  void LogRepeatable(int32_t level, const wchar_t* format, ...);

  // "[Info] ", "[Warning] ", "[Error] " for levels 0, 1, 2; nothing otherwise.
  // The caller holds Mutex().
  void WritePrefix(int32_t level);

  // For writers that compose a line on the stream themselves: hold Mutex()
  // for the whole line, write only while Writable(), and end with EndLine().
  std::mutex& Mutex() { return mutex_; }
  std::wostream& Stream() { return line_; }
  // Opens the file on first use. The caller holds Mutex().
  bool Writable();
  void EndLine();

 private:
  void Open();
  void Format(const wchar_t* format, va_list arguments);
  void LogFormatted(int32_t level, bool repeatable, const wchar_t* format, va_list arguments);
  void WriteLine(int32_t level, const std::wstring& text);
  void ReportRepeats();
  bool Write(const std::string& bytes);

  std::wstring subfolder_;
  std::wstring fileName_;
  AppDataFolderLookup lookup_;
  uint64_t limitBytes_;
  bool openTried_ = false;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  std::wostringstream line_;     // the line being composed
  wchar_t formatBuffer_[1024];
  std::wstring repeatedText_;    // the last line of LogRepeatable, without prefix
  int32_t repeatedLevel_ = INT32_MIN;  // no level yet
  uint32_t repeats_ = 0;         // further times it came
  uint32_t reportedRepeats_ = 0;
  std::mutex mutex_;
};

// What the module's own lines carry after the level prefix, so that a log
// shared with other software tells them apart.
constexpr wchar_t kModuleLinePrefix[] = L"KaVideoProc: ";

// The process-wide log, "kvproc.log" in "\Loka\tvx\" under the user's
// application-data folder; made when the module loads, opened at its first line.
extern Logger g_engineLogger;

// Converts zero-terminated UTF-8 (null gives an empty string). Never throws:
// each malformed sequence becomes U+FFFD; characters beyond the 16-bit range
// become surrogate pairs.
std::wstring Utf8ToWide(const char* text);
