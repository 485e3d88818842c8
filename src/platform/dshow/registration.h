// Registration of the module's classes: each template becomes a COM server
// entry (in-process, threading model "Both"), and each template with a setup
// record is registered as a filter through IFilterMapper2 in the legacy
// DirectShow filter category.
#pragma once

#include <windows.h>

#include "platform/dshow/setup_records.h"

// TRUE registers everything, FALSE removes the same entries.
STDAPI AMovieDllRegisterServer2(BOOL doRegister);

// One COM server entry under HKEY_CLASSES_ROOT\CLSID.
HRESULT AMovieSetupRegisterServer(REFCLSID clsid, LPCWSTR description, LPCWSTR modulePath,
                                  LPCWSTR threadingModel = L"Both",
                                  LPCWSTR serverType = L"InprocServer32");
HRESULT AMovieSetupUnregisterServer(REFCLSID clsid);
