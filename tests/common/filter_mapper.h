// How many times the filter mapper lists a filter class for a video input
// and output subtype at a merit: what graph building would find.
#pragma once

#include <windows.h>
#include <dshow.h>

// Returns 0 when nothing matches but -1 when the mapper itself cannot be created, so a caller can
// tell the two apart. COM must already be initialised on the calling thread.
inline int CountMatchingFilters(REFCLSID clsid, DWORD merit, const GUID& inSubtype,
                                const GUID& outSubtype) {
  IFilterMapper2* mapper = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFilterMapper2, reinterpret_cast<void**>(&mapper))))
    return -1;
  GUID in[2] = {MEDIATYPE_Video, inSubtype};
  GUID out[2] = {MEDIATYPE_Video, outSubtype};
  IEnumMoniker* e = nullptr;
  int found = 0;
  // Each array holds one pair of major type and subtype, hence the counts of 1. The call can
  // succeed and still leave e null when nothing matches.
  if (SUCCEEDED(mapper->EnumMatchingFilters(&e, 0, TRUE, merit, TRUE, 1, in, nullptr, nullptr,
                                            FALSE, TRUE, 1, out, nullptr, nullptr)) && e) {
    IMoniker* m = nullptr;
    while (e->Next(1, &m, nullptr) == S_OK) {
      IPropertyBag* bag = nullptr;
      if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                     reinterpret_cast<void**>(&bag)))) {
        VARIANT v;
        VariantInit(&v);
        CLSID c;
        // The CLSID property is text, so it is parsed before comparing, and bstrVal is valid only
        // once vt is known to be VT_BSTR.
        if (SUCCEEDED(bag->Read(L"CLSID", &v, nullptr)) && v.vt == VT_BSTR &&
            SUCCEEDED(CLSIDFromString(v.bstrVal, &c)) && IsEqualGUID(c, clsid))
          ++found;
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
