// The module's own logger: kvproc.log in \Loka\tvx\ under the application-data
// folder. Each test runs in a process of its own, alone (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <memory>

#include "engine/log/logger.h"
#include "engine/base/stage_failure.h"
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

// A stage that gives up names itself, the frame it was making, what it
// lacked and the engine's code, once per stream: the failures that follow
// before the reset, and a flush, add no line.
TEST(EngineLogger, AStageFailureSaysWhyInWords) {
  auto engine = std::make_unique<KvprocEngine>();
  VideoFormat f = {};
  f.width = 1920;
  f.height = 1080;
  f.pixelCode = PIXEL_YV12;
  const struct {
    int32_t code;
    const wchar_t* what;
    const VideoFormat* format;
    const char* line;  // null: none
  } cases[] = {
      {KVPROC_E_MEMORY, nullptr, &f,
       "[Error] KaVideoProc: The scaling stage could not make a 1920x1080 YV12 frame: no memory for the "
       "frame or for the stage's working buffers (-5)"},
      {KVPROC_E_PROCESS, ConversionFailure(PIXEL_RGB24), &f,
       "[Error] KaVideoProc: The scaling stage could not make a 1920x1080 YV12 frame: the colour "
       "conversion from RGB24 failed (-3)"},
      {KVPROC_E_MEMORY, L"no frame record for the drain marker", nullptr,
       "[Error] KaVideoProc: The scaling stage: no frame record for the drain marker (-5)"},
      {KVPROC_E_FLUSHING, nullptr, &f, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Engine_ClearErrors(engine.get());
    g_engineLogger.Info(L"before");
    Stage_Fail(engine.get(), c.code, L"The scaling stage", c.format, c.what);
    Stage_Fail(engine.get(), KVPROC_E_PROCESS, L"A later stage", &f);  // the same stream: no line
    EXPECT_NE(KVPROC_OK, engine->stageError.load());
    std::string bytes;
    ASSERT_TRUE(ReadBytes(LogPath(), &bytes));
    const std::string after = bytes.substr(bytes.rfind("[Info] before\r\n") + 15);
    EXPECT_EQ(c.line ? std::string(c.line) + "\r\n" : std::string(), after);
  }
}

}  // namespace
