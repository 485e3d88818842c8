#include "platform/dshow/registration.h"

#include <objbase.h>
#include <strmif.h>
#include <uuids.h>

#include <cwchar>
#include <vector>

#include "platform/dshow/class_factory.h"

namespace {

// Builds "CLSID\{...}": 6 characters plus the 38 of a braced GUID and a terminator make 45, which
// fits the callers' 64. The last element is set to zero because _snwprintf does not terminate a
// string that fills the buffer.
HRESULT ClsidKeyName(REFCLSID clsid, WCHAR* out, int room) {
  WCHAR text[40];
  if (!StringFromGUID2(clsid, text, 40)) return E_FAIL;
  _snwprintf(out, room, L"CLSID\\%ls", text);
  out[room - 1] = 0;
  return S_OK;
}

HRESULT SetString(HKEY key, LPCWSTR name, LPCWSTR value) {
  // REG_SZ data is counted in bytes with its terminator: "Both" takes (4 + 1) * 2 = 10.
  DWORD bytes = static_cast<DWORD>((wcslen(value) + 1) * sizeof(WCHAR));
  LONG r = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
  return HRESULT_FROM_WIN32(r);
}

// The filter mapper's own records, built from the setup record.
HRESULT RegisterFilter(IFilterMapper2* mapper, const AMOVIESETUP_FILTER* setup, bool doRegister) {
  if (!doRegister) {
    HRESULT hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *setup->clsID);
    // Not registered in the first place is fine when removing.
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == VFW_E_NOT_FOUND) hr = S_OK;
    return hr;
  }
  // rf2.rgPins points into this vector, so it has to live until the mapper's RegisterFilter
  // returns. The strings and media types stay in the setup record and are only pointed to.
  std::vector<REGFILTERPINS> pins(setup->nPins);
  for (UINT i = 0; i < setup->nPins; ++i) {
    const AMOVIESETUP_PIN& p = setup->lpPin[i];
    pins[i].strName = const_cast<LPWSTR>(p.strName);
    pins[i].bRendered = p.bRendered;
    pins[i].bOutput = p.bOutput;
    pins[i].bZero = p.bZero;
    pins[i].bMany = p.bMany;
    pins[i].clsConnectsToFilter = p.clsConnectsToFilter;
    pins[i].strConnectsToPin = p.strConnectsToPin;
    pins[i].nMediaTypes = p.nMediaTypes;
    // The cast relies on both structs being the same pair of pointers, major type then minor type.
    pins[i].lpMediaType = reinterpret_cast<const REGPINTYPES*>(p.lpMediaType);
  }
  REGFILTER2 rf2 = {};
  // Version 1 tells the mapper to read cPins and rgPins; version 2 would select the other pin
  // layout of the union.
  rf2.dwVersion = 1;
  rf2.dwMerit = setup->dwMerit;
  rf2.cPins = setup->nPins;
  rf2.rgPins = pins.empty() ? nullptr : pins.data();
  IMoniker* moniker = nullptr;
  HRESULT hr = mapper->RegisterFilter(*setup->clsID, setup->strName, &moniker,
                                      &CLSID_LegacyAmFilterCategory, nullptr, &rf2);
  if (moniker) moniker->Release();
  return hr;
}

HRESULT RegisterFilters(bool doRegister) {
  IFilterMapper2* mapper = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFilterMapper2, reinterpret_cast<void**>(&mapper));
  if (FAILED(hr)) return hr;
  HRESULT result = S_OK;
  for (int i = 0; i < g_cTemplates; ++i) {
    const AMOVIESETUP_FILTER* setup = g_Templates[i].m_pAMovieSetup_Filter;
    if (!setup) continue;
    hr = RegisterFilter(mapper, setup, doRegister);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  mapper->Release();
  return result;
}

HRESULT RegisterServers(bool doRegister) {
  WCHAR path[MAX_PATH];
  DWORD n = GetModuleFileNameW(g_hInst, path, MAX_PATH);
  // A path that does not fit is cut off and returns the buffer size, so n >= MAX_PATH means an
  // unusable path.
  if (n == 0 || n >= MAX_PATH) return E_FAIL;
  HRESULT result = S_OK;
  for (int i = 0; i < g_cTemplates; ++i) {
    const CFactoryTemplate& t = g_Templates[i];
    HRESULT hr = doRegister ? AMovieSetupRegisterServer(*t.m_ClsID, t.m_Name, path)
                            : AMovieSetupUnregisterServer(*t.m_ClsID);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

}  // namespace

HRESULT AMovieSetupRegisterServer(REFCLSID clsid, LPCWSTR description, LPCWSTR modulePath,
                                  LPCWSTR threadingModel, LPCWSTR serverType) {
  WCHAR name[64];
  HRESULT hr = ClsidKeyName(clsid, name, 64);
  if (FAILED(hr)) return hr;
  HKEY key = nullptr;
  LONG r =
      RegCreateKeyExW(HKEY_CLASSES_ROOT, name, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
  hr = SetString(key, nullptr, description ? description : L"");
  HKEY server = nullptr;
  if (SUCCEEDED(hr)) {
    r = RegCreateKeyExW(key, serverType, 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr);
    hr = HRESULT_FROM_WIN32(r);
  }
  if (SUCCEEDED(hr)) hr = SetString(server, nullptr, modulePath);
  if (SUCCEEDED(hr)) hr = SetString(server, L"ThreadingModel", threadingModel);
  if (server) RegCloseKey(server);
  RegCloseKey(key);
  return hr;
}

HRESULT AMovieSetupUnregisterServer(REFCLSID clsid) {
  WCHAR name[64];
  HRESULT hr = ClsidKeyName(clsid, name, 64);
  if (FAILED(hr)) return hr;
  // Deletes the class key together with its server subkey, which a plain RegDeleteKey would refuse
  // to do. A key that is already gone counts as removed.
  LONG r = RegDeleteTreeW(HKEY_CLASSES_ROOT, name);
  if (r == ERROR_FILE_NOT_FOUND) return S_OK;
  return HRESULT_FROM_WIN32(r);
}

STDAPI AMovieDllRegisterServer2(BOOL doRegister) {
  HRESULT init = CoInitialize(nullptr);
  HRESULT hr;
  // Servers exist before the filters that point at them, and go after them.
  if (doRegister) {
    hr = RegisterServers(true);
    if (SUCCEEDED(hr)) hr = RegisterFilters(true);
  } else {
    hr = RegisterFilters(false);
    HRESULT servers = RegisterServers(false);
    // Removal runs both passes even if the first fails, and the filter failure takes precedence in
    // the result.
    if (SUCCEEDED(hr)) hr = servers;
  }
  // S_FALSE, for a thread that had COM already, also needs its matching CoUninitialize. If the
  // thread uses another threading model, CoInitialize fails, the work still runs on the existing
  // COM, and there is nothing to undo.
  if (SUCCEEDED(init)) CoUninitialize();
  return hr;
}
