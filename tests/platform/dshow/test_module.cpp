// A COM server module built on the layer: one pass-through filter with a
// setup record, registered and unregistered by regsvr32 in the tests.
#include "test_filters.h"

static const AMOVIESETUP_MEDIATYPE kInTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},
                                                 {&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY}};
static const AMOVIESETUP_MEDIATYPE kOutTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2}};
static const AMOVIESETUP_PIN kPins[] = {
    {L"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 2, kInTypes},
    {L"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kOutTypes},
};
static const AMOVIESETUP_FILTER kFilter = {&CLSID_KaTestPassThrough, L"Ka Test Pass-Through",
                                           0x200000, 2, kPins};

CFactoryTemplate g_Templates[] = {
    {L"Ka Test Pass-Through", &CLSID_KaTestPassThrough, CPassThrough::CreateInstance, nullptr,
     &kFilter},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

extern "C" {
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return DllEntryPoint(instance, reason, reserved);
}
STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
}
