// The test module registered with regsvr32 in the project's Wine prefix is
// found by the filter mapper, created through COM and unregistered again.
#include <gtest/gtest.h>

#include <string>

#include "com_registration.h"
#include "filter_mapper.h"
#include "regsvr32.h"
#include "test_filters.h"
#include "wine_path.h"

namespace {

std::wstring ModulePath() { return WinePath(KA_TEST_MODULE); }

// How many filters the mapper finds for the input subtype and a YUY2 output.
int MatchingFilters(DWORD merit, const GUID& inSubtype) {
  return CountMatchingFilters(CLSID_KaTestPassThrough, merit, inSubtype, MEDIASUBTYPE_YUY2);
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

  std::wstring model;
  ASSERT_TRUE(ReadThreadingModel(L"{6B3F5A10-2C4E-4D8B-9E51-7A0C3D2E1F01}", &model));
  EXPECT_EQ(L"Both", model);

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
