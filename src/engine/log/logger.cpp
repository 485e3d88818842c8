#include "engine/log/logger.h"

#include <shlobj.h>

#include <cstdarg>
#include <cwchar>
#include <vector>

#include "engine/log/utf8_output_facet.h"

namespace {

bool ShellAppDataFolder(std::wstring* folder) {
  wchar_t path[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) {
    return false;
  }
  *folder = path;
  return true;
}

// Creates every level of `subfolder` below `base` that is missing; results are
// not examined, the open that follows tells whether the folder is there.
void CreateLevels(const std::wstring& base, const std::wstring& subfolder) {
  for (size_t end = subfolder.find(L'\\', 1); end != std::wstring::npos;
       end = subfolder.find(L'\\', end + 1)) {
    CreateDirectoryW((base + subfolder.substr(0, end)).c_str(), nullptr);
  }
}

// The line as the file holds it: UTF-8, each '\n' as CR LF (text mode).
std::string FileBytes(const std::wstring& text) {
  const Utf8OutputFacet facet(1);  // not owned by a locale
  std::mbstate_t state = std::mbstate_t();
  std::vector<char> utf8(text.size() * 4 + 4);
  const wchar_t* fromNext = text.data();
  char* toNext = utf8.data();
  facet.out(state, text.data(), text.data() + text.size(), fromNext, utf8.data(),
            utf8.data() + utf8.size(), toNext);
  char* end = toNext;
  facet.unshift(state, end, utf8.data() + utf8.size(), toNext);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(toNext - utf8.data()) + 8);
  for (const char* p = utf8.data(); p < toNext; ++p) {
    if (*p == '\n') bytes += '\r';
    bytes += *p;
  }
  return bytes;
}

// 10, 100, 1000, ...
bool CountToReport(uint32_t n) {
  if (n < 10) return false;
  while (n % 10 == 0) n /= 10;
  return n == 1;
}

}  // namespace

Logger::Logger(const std::wstring& subfolder, const std::wstring& fileName)
    : Logger(subfolder, fileName, &ShellAppDataFolder) {}

Logger::Logger(const std::wstring& subfolder, const std::wstring& fileName,
               AppDataFolderLookup lookup, uint64_t limitBytes)
    : subfolder_(subfolder), fileName_(fileName), lookup_(lookup), limitBytes_(limitBytes) {
  formatBuffer_[0] = L'\0';
}

Logger::~Logger() {
  std::lock_guard<std::mutex> lock(mutex_);
  ReportRepeats();
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

void Logger::Open() {
  openTried_ = true;
  std::wstring folder;
  if (!lookup_ || !lookup_(&folder)) return;
  CreateLevels(folder, subfolder_);
  const std::wstring path = folder + subfolder_ + fileName_;
  // Nobody else writing it: this is a new session, the file starts empty.
  // While another process holds it for writing this open is refused, and the
  // lines go after the ones already there.
  HANDLE alone = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (alone != INVALID_HANDLE_VALUE) {
    SetEndOfFile(alone);
    CloseHandle(alone);
  }
  // Append-only access: each write lands at the end of the file as it is at
  // that moment, whoever else writes too.
  // Its size is read before each line, for the limit.
  file_ = CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Logger::Writable() {
  if (!openTried_) Open();
  return file_ != INVALID_HANDLE_VALUE;
}

void Logger::WritePrefix(int32_t level) {
  switch (level) {
    case 0: line_ << L"[Info] "; break;
    case 1: line_ << L"[Warning] "; break;
    case 2: line_ << L"[Error] "; break;
    default: break;
  }
}

void Logger::EndLine() {
  line_ << L'\n';
  const std::string bytes = FileBytes(line_.str());
  line_.str(std::wstring());
  line_.clear();
  if (file_ == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size = {};
  const bool sized = GetFileSizeEx(file_, &size) != 0;
  // At the limit the log was cut, by this process or another one.
  const bool full = sized && uint64_t(size.QuadPart) >= limitBytes_;
  if (full || !Write(bytes)) {
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    return;
  }
  if (sized && uint64_t(size.QuadPart) + bytes.size() >= limitBytes_) {
    wchar_t cut[160];
    wsprintfW(cut,
              L"[Warning] %sthe log reached its limit of %u KB and is cut here; later lines are "
              L"left out\n",
              kModuleLinePrefix, unsigned(limitBytes_ >> 10));
    Write(FileBytes(cut));
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }
}

// One whole line in one write; false (logging goes off, as after a failed
// open) when it did not all go out.
bool Logger::Write(const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

void Logger::WriteLine(int32_t level, const std::wstring& text) {
  WritePrefix(level);
  line_ << text;
  EndLine();
}

void Logger::Format(const wchar_t* format, va_list arguments) {
  formatBuffer_[0] = L'\0';
  if (!format) return;
  wvsprintfW(formatBuffer_, format, arguments);
  formatBuffer_[sizeof formatBuffer_ / sizeof formatBuffer_[0] - 1] = L'\0';
}

void Logger::Info(const std::wstring& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Writable()) return;
  WriteLine(0, text);
}

void Logger::Log(int32_t level, const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  LogFormatted(level, false, format, arguments);
  va_end(arguments);
}

void Logger::LogRepeatable(int32_t level, const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  LogFormatted(level, true, format, arguments);
  va_end(arguments);
}

void Logger::ReportRepeats() {
  if (repeats_ == reportedRepeats_) return;
  if (Writable()) {
    WriteLine(repeatedLevel_, repeatedText_ + L" (repeated " + std::to_wstring(repeats_) +
                                  (repeats_ == 1 ? L" more time)" : L" more times)"));
  }
  reportedRepeats_ = repeats_;
}

void Logger::LogFormatted(int32_t level, bool repeatable, const wchar_t* format,
                          va_list arguments) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Writable()) return;
  Format(format, arguments);
  if (!repeatable) {
    WriteLine(level, formatBuffer_);
    return;
  }
  if (level == repeatedLevel_ && repeatedText_ == formatBuffer_) {
    if (repeats_ == UINT32_MAX) return;
    ++repeats_;
    if (CountToReport(repeats_)) ReportRepeats();
    return;
  }
  ReportRepeats();
  repeatedText_ = formatBuffer_;
  repeatedLevel_ = level;
  repeats_ = reportedRepeats_ = 0;
  WriteLine(level, repeatedText_);
}
