// Finding and loading an inference plug-in library beside the host program.
//
// Candidates are loaded by their full path, so the process's library search
// order is never changed, and their own dependencies are looked for in their
// folder first.
#pragma once

#include <windows.h>

#include <string>

namespace AISR {

// Writes the host program's path like GetModuleFileNameW: the length, 0 on
// failure, capacity when the text was cut short.
typedef DWORD (*ModulePathReader)(wchar_t* buffer, DWORD capacity);
// Another reader (tests); null brings back the real one.
void SetModulePathReader(ModulePathReader reader);

// The folder of a module path as the reader gave it, without its final
// backslash. False for a failed (0) or cut (capacity) read and for a path
// with no backslash, which would name no folder at all.
bool HostFolderFromModulePath(const wchar_t* path, DWORD length, DWORD capacity,
                              std::wstring* folder);

// Loads fileName from the first sub-folder of the host's folder that holds
// it, in the order "\AI\", "\TVX\", "\.\". Null with the reason in *why (may be null).
HMODULE LoadPluginLibrary(const wchar_t* fileName, std::wstring* why);

// A plug-in library with its factory export; the module reference belongs to
// whoever holds it and is given back with FreeLibrary.
struct PluginModule {
  HMODULE module = nullptr;
  FARPROC factory = nullptr;
};
// LoadPluginLibrary and the export; on failure nothing stays loaded.
bool LoadPluginFactory(const wchar_t* fileName, const char* exportName, PluginModule* out,
                       std::wstring* why);

}  // namespace AISR
