// The module's own logger: kvproc.log in \Loka\tvx\ under the application-data
// folder. Each test runs in a process of its own, alone (see CMakeLists.txt).
#include <gtest/gtest.h>

#include "engine/log/logger.h"
#include "log_file.h"
#include "wine_path.h"

namespace {

std::wstring LogPath() { return AppDataFolder() + L"\\Loka\\tvx\\kvproc.log"; }

TEST(EngineLogger, WritesKvprocLogUnderLokaTvx) {
  const std::wstring line = L"engine log check " + std::to_wstring(GetCurrentProcessId());
  g_engineLogger.Info(line);
  std::string bytes;
  ASSERT_TRUE(ReadBytes(LogPath(), &bytes));
  const std::string expected =
      "[Info] engine log check " + std::to_string(GetCurrentProcessId()) + "\r\n";
  EXPECT_NE(bytes.find(expected), std::string::npos) << bytes;
}

// Loading the module (as regsvr32 and every host that lists filters do)
// leaves the log as it was, whether or not another logger holds it.
TEST(EngineLogger, LoadingTheModuleLeavesTheLogAlone) {
  const std::string earlier = "[Info] an earlier session\r\n";
  HANDLE file = CreateFileW(LogPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, earlier.data(), DWORD(earlier.size()), &written, nullptr);
  CloseHandle(file);

  HMODULE module = LoadLibraryW(WinePath(KA_FILTER_MODULE).c_str());
  ASSERT_NE(module, nullptr);
  FreeLibrary(module);
  std::string bytes;
  ASSERT_TRUE(ReadBytes(LogPath(), &bytes));
  EXPECT_EQ(bytes, earlier);

  g_engineLogger.Info(L"held");  // this process starts a new session and holds the file
  module = LoadLibraryW(WinePath(KA_FILTER_MODULE).c_str());
  ASSERT_NE(module, nullptr);
  FreeLibrary(module);
  ASSERT_TRUE(ReadBytes(LogPath(), &bytes));
  EXPECT_EQ(bytes, "[Info] held\r\n");
}

}  // namespace
