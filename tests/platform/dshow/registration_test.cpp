// The test module registered with regsvr32 in the project's Wine prefix is
// found by the filter mapper, created through COM and unregistered again.
#include <gtest/gtest.h>

#include <string>

#include "test_filters.h"
#include "wine_path.h"

namespace {

std::wstring ModulePath() { return WinePath(KA_TEST_MODULE); }

DWORD RunRegsvr32(const std::wstring& args) {
  std::wstring cmd = L"regsvr32.exe /s " + args;
  STARTUPINFOW si = {sizeof(si)};
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return GetLastError() | 0x80000000u;
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = 0xffffffff;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

// How many filters the mapper finds for a YUY2 input and output at the merit.
int MatchingFilters(DWORD merit, const GUID& inSubtype) {
  IFilterMapper2* mapper = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFilterMapper2, reinterpret_cast<void**>(&mapper))))
    return -1;
  GUID in[2] = {MEDIATYPE_Video, inSubtype};
  GUID out[2] = {MEDIATYPE_Video, MEDIASUBTYPE_YUY2};
  IEnumMoniker* e = nullptr;
  int found = 0;
  if (SUCCEEDED(mapper->EnumMatchingFilters(&e, 0, TRUE, merit, TRUE, 1, in, nullptr, nullptr,
                                            FALSE, TRUE, 1, out, nullptr, nullptr)) && e) {
    IMoniker* m = nullptr;
    while (e->Next(1, &m, nullptr) == S_OK) {
      IPropertyBag* bag = nullptr;
      if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                     reinterpret_cast<void**>(&bag)))) {
        VARIANT v;
        VariantInit(&v);
        if (SUCCEEDED(bag->Read(L"CLSID", &v, nullptr)) && v.vt == VT_BSTR) {
          CLSID c;
          if (SUCCEEDED(CLSIDFromString(v.bstrVal, &c)) && IsEqualGUID(c, CLSID_KaTestPassThrough))
            ++found;
        }
        VariantClear(&v);
        bag->Release();
      }
      m->Release();
    }
    e->Release();
  }
  mapper->Release();
  return found;
}

}  // namespace

TEST(Registration, RegisteredModuleIsFoundCreatedAndRemoved) {
  CoInitialize(nullptr);
  std::wstring path = ModulePath();
  ASSERT_EQ(0u, RunRegsvr32(L"\"" + path + L"\""));

  EXPECT_EQ(1, MatchingFilters(0x200000, MEDIASUBTYPE_YUY2));
  EXPECT_EQ(1, MatchingFilters(0x200000, MEDIASUBTYPE_UYVY));
  EXPECT_EQ(0, MatchingFilters(0x200001, MEDIASUBTYPE_YUY2));  // merit below the request
  EXPECT_EQ(0, MatchingFilters(0x200000, MEDIASUBTYPE_RGB24));  // a type it does not list

  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_CLASSES_ROOT,
                          L"CLSID\\{6B3F5A10-2C4E-4D8B-9E51-7A0C3D2E1F01}\\InprocServer32", 0,
                          KEY_READ, &key));
  WCHAR model[32] = {};
  DWORD bytes = sizeof(model);
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"ThreadingModel", nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(model), &bytes));
  EXPECT_STREQ(L"Both", model);
  RegCloseKey(key);

  IBaseFilter* filter = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KaTestPassThrough, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
  CLSID clsid = {};
  EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
  EXPECT_TRUE(IsEqualGUID(CLSID_KaTestPassThrough, clsid));

  // The module COM loaded is the one we load here; it reports busy while the
  // filter lives and idle once it is gone.
  HMODULE mod = LoadLibraryW(path.c_str());
  ASSERT_NE(nullptr, mod);
  auto canUnload = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(mod, "DllCanUnloadNow"));
  ASSERT_NE(nullptr, canUnload);
  EXPECT_EQ(S_FALSE, canUnload());
  EXPECT_EQ(0u, filter->Release());
  EXPECT_EQ(S_OK, canUnload());
  FreeLibrary(mod);

  ASSERT_EQ(0u, RunRegsvr32(L"/u \"" + path + L"\""));
  EXPECT_EQ(0, MatchingFilters(0x200000, MEDIASUBTYPE_YUY2));
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_KaTestPassThrough, nullptr,
                                                  CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                                  reinterpret_cast<void**>(&filter)));
  CoUninitialize();
}
