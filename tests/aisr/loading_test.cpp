// Loading a plug-in from the folders beside the program: each folder on its
// own, the process's library search left alone, no reference kept on a
// failure, and nothing loaded when the program's own path is unusable.
#include <gtest/gtest.h>

#include <string>

#include "aisr/plugin_loader.h"
#include "aisr/proxies.h"
#include "host_system.h"
#include "wine_path.h"

using namespace AISR;

namespace {

// Without its final backslash.
std::wstring ProgramFolder() {
  std::wstring folder = aisrtest::ProgramFolder();
  folder.pop_back();
  return folder;
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH];
  GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return full;
}

// The test plug-in's Heron.dll copied into one folder beside the program for
// the life of the object.
class PlacedPlugin {
 public:
  explicit PlacedPlugin(const wchar_t* sub) {
    folder_ = ProgramFolder() + L"\\" + sub;
    CreateDirectoryW(folder_.c_str(), nullptr);
    path_ = FullPath(folder_ + L"\\Heron.dll");
    copied_ = CopyFileW(WinePath(std::string(KA_TEST_PLUGIN_DIR) + "/Heron.dll").c_str(), path_.c_str(), FALSE);
  }
  ~PlacedPlugin() {
    DeleteFileW(path_.c_str());
    if (folder_ != ProgramFolder() + L"\\.") RemoveDirectoryW(folder_.c_str());
  }
  bool copied() const { return copied_ != 0; }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring folder_, path_;
  BOOL copied_ = FALSE;
};

std::wstring ModulePath(HMODULE module) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  return FullPath(std::wstring(path, n));
}

std::wstring DllDirectory() {
  wchar_t dir[MAX_PATH] = L"";
  GetDllDirectoryW(MAX_PATH, dir);
  return dir;
}

}  // namespace

TEST(PluginLoading, FindsThePluginInEachFolderAndLeavesTheSearchPathAlone) {
  for (const wchar_t* sub : {L"AI", L"TVX", L"."}) {
    SCOPED_TRACE(testing::Message() << std::string(sub, sub + wcslen(sub)));
    PlacedPlugin placed(sub);
    ASSERT_TRUE(placed.copied());
    for (const wchar_t* before : {L"", L"C:\\windows"}) {
      SetDllDirectoryW(*before ? before : nullptr);
      std::wstring why;
      HMODULE module = LoadPluginLibrary(L"Heron.dll", &why);
      ASSERT_TRUE(module != nullptr);
      EXPECT_EQ(placed.path(), ModulePath(module));
      EXPECT_EQ(std::wstring(before), DllDirectory());
      FreeLibrary(module);
      EXPECT_EQ(nullptr, GetModuleHandleW(placed.path().c_str()));
    }
    SetDllDirectoryW(nullptr);
  }
}

TEST(PluginLoading, KeepsNoReferenceWhenAStepFails) {
  PlacedPlugin placed(L"AI");
  ASSERT_TRUE(placed.copied());
  PluginModule library;
  std::wstring why;
  EXPECT_FALSE(LoadPluginFactory(L"Heron.dll", "CreateNothing", &library, &why));
  EXPECT_EQ(L"it has no export CreateNothing", why);
  EXPECT_EQ(nullptr, GetModuleHandleW(placed.path().c_str()));
  EXPECT_FALSE(LoadPluginFactory(L"Absent.dll", "CreateHeron", &library, &why));
  // A proxy holds one reference for its life and gives it back.
  ProxyParams params = {64, 48, 128, 96, 480, 9, 11};
  for (int attempt = 0; attempt < 3; ++attempt) {
    HeronProxy* proxy = CreateHeronProxy(1, params, &why);
    ASSERT_TRUE(proxy != nullptr);
    EXPECT_NE(nullptr, GetModuleHandleW(placed.path().c_str()));
    delete proxy;
    EXPECT_EQ(nullptr, GetModuleHandleW(placed.path().c_str()));
  }
}

namespace {
DWORD Failed(wchar_t*, DWORD) { return 0; }
DWORD Truncated(wchar_t* buffer, DWORD capacity) {
  for (DWORD i = 0; i + 1 < capacity; ++i) buffer[i] = L'a';
  buffer[0] = L'C';
  buffer[1] = L':';
  buffer[2] = L'\\';
  buffer[capacity - 1] = L'\0';
  return capacity;
}
DWORD NoFolder(wchar_t* buffer, DWORD capacity) {
  lstrcpynW(buffer, L"host.exe", int(capacity));
  return 8;
}
}  // namespace

// With the plug-in present beside the program, an unusable program path still
// loads nothing: not the folder of the working directory, not the drive root.
TEST(PluginLoading, AnUnusableProgramPathLoadsNothing) {
  PlacedPlugin placed(L"AI");
  ASSERT_TRUE(placed.copied());
  // From inside the program's folder, a relative "AI\Heron.dll" would load.
  SetCurrentDirectoryW(ProgramFolder().c_str());
  for (ModulePathReader reader : {&Failed, &Truncated, &NoFolder}) {
    SetModulePathReader(reader);
    std::wstring why;
    EXPECT_EQ(nullptr, LoadPluginLibrary(L"Heron.dll", &why));
    EXPECT_EQ(L"the program's own folder is unknown", why);
    EXPECT_EQ(nullptr, GetModuleHandleW(placed.path().c_str()));
  }
  SetModulePathReader(nullptr);
  HMODULE module = LoadPluginLibrary(L"Heron.dll", nullptr);
  EXPECT_TRUE(module != nullptr);
  if (module) FreeLibrary(module);
}
