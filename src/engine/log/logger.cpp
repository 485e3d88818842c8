#include "engine/log/logger.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdarg>
#include <locale>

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

}  // namespace

Logger::Logger(const std::wstring& subfolder, const std::wstring& fileName)
    : Logger(subfolder, fileName, &ShellAppDataFolder) {}

Logger::Logger(const std::wstring& subfolder, const std::wstring& fileName,
               AppDataFolderLookup lookup) {
  formatBuffer_[0] = L'\0';
  Open(subfolder, fileName, lookup);
}

void Logger::Open(const std::wstring& subfolder, const std::wstring& fileName,
                  AppDataFolderLookup lookup) {
  // The buffer and the conversion must be in place before the file opens.
  stream_.rdbuf()->pubsetbuf(streamBuffer_, sizeof streamBuffer_ / sizeof streamBuffer_[0]);
  stream_.imbue(std::locale(std::locale::classic(), new Utf8OutputFacet));
  std::wstring folder;
  if (!lookup || !lookup(&folder)) return;
  CreateLevels(folder, subfolder);
  // Text mode (CR LF line ends), truncated, shared with other readers and writers.
  stream_.open((folder + subfolder + fileName).c_str(), std::ios::out | std::ios::trunc);
}

void Logger::WritePrefix(int32_t level) {
  switch (level) {
    case 0: stream_ << L"[Info] "; break;
    case 1: stream_ << L"[Warning] "; break;
    case 2: stream_ << L"[Error] "; break;
    default: break;
  }
}

void Logger::EndLine() {
  stream_ << L'\n';
  stream_.flush();
}

void Logger::Info(const std::wstring& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Writable()) return;
  WritePrefix(0);
  stream_ << text;
  EndLine();
}

void Logger::Log(int32_t level, const wchar_t* format, ...) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Writable()) return;
  formatBuffer_[0] = L'\0';
  if (format) {
    va_list arguments;
    va_start(arguments, format);
    wvsprintfW(formatBuffer_, format, arguments);
    va_end(arguments);
    formatBuffer_[sizeof formatBuffer_ / sizeof formatBuffer_[0] - 1] = L'\0';
  }
  WritePrefix(level);
  stream_ << formatBuffer_;
  EndLine();
}
