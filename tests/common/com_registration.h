// The threading model a COM class is registered with, as regsvr32 left it
// under HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32.
#pragma once

#include <windows.h>

#include <string>

// False when the class has no in-process server key or no ThreadingModel
// value; the model otherwise.
inline bool ReadThreadingModel(const wchar_t* clsidKey, std::wstring* model) {
  HKEY key = nullptr;
  const std::wstring path = std::wstring(L"CLSID\\") + clsidKey + L"\\InprocServer32";
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  WCHAR value[32] = {};
  DWORD bytes = sizeof(value) - sizeof(WCHAR);  // room for the terminator
  const bool read = RegQueryValueExW(key, L"ThreadingModel", nullptr, nullptr,
                                     reinterpret_cast<BYTE*>(value), &bytes) == ERROR_SUCCESS;
  RegCloseKey(key);
  if (read) *model = value;
  return read;
}
