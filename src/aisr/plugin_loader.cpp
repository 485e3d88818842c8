/*
 * Turns a plug-in's file name into a loaded library and its factory address. LoadPluginFactory
 * relies on LoadPluginLibrary, which gets the program's path from a replaceable reader, cuts it to
 * a folder and tries the sub-folders in turn. The caller receives the module reference only when
 * the export is found too.
 */
#include "aisr/plugin_loader.h"

#include <atomic>
#include <cstring>

namespace AISR {
namespace {

constexpr DWORD kModulePathCapacity = 1024;

DWORD ReadProgramPath(wchar_t* buffer, DWORD capacity) {
  return GetModuleFileNameW(nullptr, buffer, capacity);
}

std::atomic<ModulePathReader> g_reader{&ReadProgramPath};

const wchar_t* const kPluginFolders[3] = {L"\\AI\\", L"\\TVX\\", L"\\.\\"};

// Widens char by char without a code page, which suits plain ASCII export names.
std::wstring Widen(const char* text) { return std::wstring(text, text + strlen(text)); }

}  // namespace

void SetModulePathReader(ModulePathReader reader) {
  g_reader.store(reader ? reader : &ReadProgramPath);
}

bool HostFolderFromModulePath(const wchar_t* path, DWORD length, DWORD capacity,
                              std::wstring* folder) {
  // A length equal to the capacity means a cut path, so 1023 characters is the longest accepted
  // here.
  if (!path || length == 0 || length >= capacity) return false;
  const std::wstring text(path, length);
  // "C:\app.exe" leaves "C:"; the leading backslash of each sub-folder completes it again.
  const size_t slash = text.rfind(L'\\');
  if (slash == std::wstring::npos) return false;
  *folder = text.substr(0, slash);
  return true;
}

HMODULE LoadPluginLibrary(const wchar_t* fileName, std::wstring* why) {
  wchar_t path[kModulePathCapacity];
  const DWORD length = g_reader.load()(path, kModulePathCapacity);
  std::wstring host;
  if (!HostFolderFromModulePath(path, length, kModulePathCapacity, &host)) {
    if (why) *why = L"the program's own folder is unknown";
    return nullptr;
  }
  for (const wchar_t* sub : kPluginFolders) {
    const std::wstring candidate = host + sub + fileName;
    // Any load failure, not just a missing file, moves on to the next folder.
    if (HMODULE module = LoadLibraryExW(candidate.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
      return module;
  }
  if (why) *why = L"not found in \"" + host + L"\" under AI\\, TVX\\ or the folder itself";
  return nullptr;
}

bool LoadPluginFactory(const wchar_t* fileName, const char* exportName, PluginModule* out,
                       std::wstring* why) {
  HMODULE module = LoadPluginLibrary(fileName, why);
  if (!module) return false;
  FARPROC factory = GetProcAddress(module, exportName);
  if (!factory) {
    if (why) *why = L"it has no export " + Widen(exportName);
    FreeLibrary(module);
    return false;
  }
  out->module = module;
  out->factory = factory;
  return true;
}

}  // namespace AISR
