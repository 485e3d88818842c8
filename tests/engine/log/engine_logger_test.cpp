// The module's own logger: kvproc.log in \Loka\tvx\ under the application-data
// folder, opened when the program was loaded.
#include <gtest/gtest.h>

#include "engine/log/logger.h"
#include "log_file.h"

namespace {

TEST(EngineLogger, WritesKvprocLogUnderLokaTvx) {
  const std::wstring line = L"engine log check " + std::to_wstring(GetCurrentProcessId());
  g_engineLogger.Info(line);
  std::string bytes;
  ASSERT_TRUE(ReadBytes(AppDataFolder() + L"\\Loka\\tvx\\kvproc.log", &bytes));
  const std::string expected =
      "[Info] engine log check " + std::to_string(GetCurrentProcessId()) + "\r\n";
  EXPECT_NE(bytes.find(expected), std::string::npos) << bytes;
}

}  // namespace
