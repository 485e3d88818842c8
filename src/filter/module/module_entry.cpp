// The COM server KaVideoProc.ax: the classes it serves (the filter and its
// two property pages), the filter's registration record, and the exports.
// DllGetClassObject and DllCanUnloadNow come from the DirectShow layer.
#include <windows.h>

#include "KaVideoProc.h"
#include "filter/dshow/filter.h"
#include "filter/media_subtypes.h"
#include "platform/dshow/streams.h"

#include "filter/pages/settings_page.h"
#include "filter/pages/xml_page.h"

namespace {

using kafilter::MEDIASUBTYPE_HDYC;
using kafilter::MEDIASUBTYPE_I420;

// Holds addresses, not copies, so I420 and HDYC need no value until registration reads them. The
// list names the same subtypes as the table behind LookupSubtypePixelCode; a change to one belongs
// in the other, or the registry and the connection check disagree.
const AMOVIESETUP_MEDIATYPE kInputTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_NV12},   {&MEDIATYPE_Video, &MEDIASUBTYPE_YV12},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_IYUV},   {&MEDIATYPE_Video, &MEDIASUBTYPE_I420},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},   {&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_HDYC},   {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB1},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB4},   {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB8},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB555}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB565},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},  {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_ARGB32},
};

// The same four subtypes that kOutputFormats in output_media_type.cpp can produce.
const AMOVIESETUP_MEDIATYPE kOutputTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_NV12},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_YV12},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_ARGB32},
};

// The flags are rendered, output, zero instances and many instances. TRUE in the second place
// marks the output pin; with the last two FALSE there is one pin of each kind. The type counts
// follow the arrays.
const AMOVIESETUP_PIN kPins[] = {
    {L"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr,
     sizeof kInputTypes / sizeof kInputTypes[0], kInputTypes},
    {L"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr,
     sizeof kOutputTypes / sizeof kOutputTypes[0], kOutputTypes},
};

// MERIT_DO_NOT_USE: graph building never picks the filter by itself; a host
// inserts it.
const AMOVIESETUP_FILTER FilterSetupData = {&CLSID_KaVideoProc, L"Loka Video Processor",
                                            0x200000, 2, kPins};

}  // namespace

// The DirectShow base classes find this array and its count by these exact names, so both need
// external linkage and stay outside the unnamed namespace. Just the filter's entry carries setup
// data; the two pages are plain COM classes without pins or merit.
CFactoryTemplate g_Templates[] = {
    {L"Loka Video Processor", &CLSID_KaVideoProc, CFilter::CreateInstance, nullptr,
     &FilterSetupData},
    {L"Loka Video Processor Properties", &CLSID_KaVideoProcPropertyPage, CProp::CreateInstance,
     nullptr, nullptr},
    {L"Loka Video Processor Properties 2", &CLSID_KaVideoProcPropertyPage2,
     CProp2::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

extern "C" {

// Runs under the loader lock, so it should do no more than pass the call on.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return DllEntryPoint(instance, reason, reserved);
}

// Registration and removal both walk g_Templates, so an entry added there is covered by both.
STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }

}  // extern "C"
