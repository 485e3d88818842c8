// KaVideoProc.ax as a host meets it: registered by regsvr32, found by the
// filter mapper with its merit and pin types, created through COM, and
// removed again.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <string>

#include "KaVideoProc.h"
#include "com_registration.h"
#include "filter_mapper.h"
#include "regsvr32.h"
#include "wine_path.h"

namespace {

// Built afresh from the build's KA_FILTER_MODULE setting, so regsvr32 and LoadLibraryW below both
// work on the one path that the test stores.
std::wstring ModulePath() { return WinePath(KA_FILTER_MODULE); }

// Whether the mapper lists our filter for the input and output subtypes at
// the merit.
bool Listed(DWORD merit, const GUID& in, const GUID& out) {
  // Exactly one match is required, so a filter registered twice fails just as a missing one does.
  return CountMatchingFilters(CLSID_KaVideoProc, merit, in, out) == 1;
}

// Registered as an in-process server that both apartment kinds may use.
bool Registered(const wchar_t* clsidKey) {
  std::wstring model;
  // The read has to succeed before the model counts, so an absent class key gives false. The
  // unregistration check at the end relies on that.
  return ReadThreadingModel(clsidKey, &model) && model == L"Both";
}

const GUID kI420 = {0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kHDYC = {0x43594448, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

}  // namespace

TEST(Module, RegistersCreatesAndUnregisters) {
  CoInitialize(nullptr);
  const std::wstring path = ModulePath();
  // The quotes keep a path with spaces together as one argument. Nothing below can hold without
  // the registration, hence the assertion.
  ASSERT_EQ(0u, RunRegsvr32(L"\"" + path + L"\""));

  EXPECT_TRUE(Registered(L"{CF4C8B5C-9BB0-4C4F-B7B1-571079D3DFFA}"));
  EXPECT_TRUE(Registered(L"{169BF7CF-7D8F-4F34-8E5D-EBAB8B9F4B0C}"));
  EXPECT_TRUE(Registered(L"{DC6C1616-C3D4-4753-B07A-0190E1452D47}"));
  for (const GUID& in : {MEDIASUBTYPE_YUY2, kI420, kHDYC, MEDIASUBTYPE_RGB4, MEDIASUBTYPE_ARGB32})
    EXPECT_TRUE(Listed(0x200000, in, MEDIASUBTYPE_NV12));
  EXPECT_TRUE(Listed(0x200000, MEDIASUBTYPE_NV12, MEDIASUBTYPE_ARGB32));
  EXPECT_FALSE(Listed(0x200001, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_NV12));  // merit is 0x200000
  EXPECT_FALSE(Listed(0x200000, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_YUY2));  // not an output type
  EXPECT_FALSE(Listed(0x200000, MEDIASUBTYPE_Y41P, MEDIASUBTYPE_NV12));

  IBaseFilter* filter = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KaVideoProc, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
  IKaXMLFilterConfig* config = nullptr;
  EXPECT_EQ(S_OK, filter->QueryInterface(IID_IKaXMLFilterConfig, reinterpret_cast<void**>(&config)));
  if (config) config->Release();

  // COM has already loaded this module for the filter above, so this takes another reference on
  // the same instance. That is why canUnload can answer for that filter.
  HMODULE mod = LoadLibraryW(path.c_str());
  ASSERT_NE(nullptr, mod);
  using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  auto get = reinterpret_cast<GetClassObject>(GetProcAddress(mod, "DllGetClassObject"));
  auto canUnload = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(mod, "DllCanUnloadNow"));
  ASSERT_TRUE(get && canUnload);
  // Starts as a non-null dummy, so the null check after the refused call proves that the function
  // cleared it.
  void* factory = reinterpret_cast<void*>(1);
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, get(IID_IUnknown, IID_IClassFactory, &factory));
  EXPECT_EQ(nullptr, factory);
  // The filter still lives here and must hold the module. Its last release has to come between the
  // two canUnload calls for the answer to change.
  EXPECT_EQ(S_FALSE, canUnload());
  // A count of zero also shows that the configuration interface gave its reference back.
  EXPECT_EQ(0u, filter->Release());
  EXPECT_EQ(S_OK, canUnload());
  FreeLibrary(mod);

  ASSERT_EQ(0u, RunRegsvr32(L"/u \"" + path + L"\""));
  EXPECT_FALSE(Listed(0x200000, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_NV12));
  EXPECT_FALSE(Registered(L"{CF4C8B5C-9BB0-4C4F-B7B1-571079D3DFFA}"));
  // Creation must fail at the registry lookup, so there is no object to release afterwards.
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_KaVideoProc, nullptr, CLSCTX_INPROC_SERVER,
                                                  IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
  CoUninitialize();
}
