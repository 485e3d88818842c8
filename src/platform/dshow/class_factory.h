// The module's table of creatable classes and the class factory that
// serves them. The module defines g_Templates and g_cTemplates; the exports
// DllGetClassObject and DllCanUnloadNow come from this layer.
#pragma once

#include <windows.h>
#include <objbase.h>

#include "platform/dshow/com_object.h"
#include "platform/dshow/setup_records.h"

typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN outer, HRESULT* phr);
// Called with TRUE when the module loads and FALSE when it unloads.
typedef void(CALLBACK* LPFNInitRoutine)(BOOL loading, const CLSID* clsid);

// An aggregate, so that the module can initialise its table statically.
class CFactoryTemplate {
 public:
  const WCHAR* m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  LPFNInitRoutine m_lpfnInit;
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;  // null: a COM server only

  BOOL IsClassID(REFCLSID clsid) const { return IsEqualCLSID(*m_ClsID, clsid); }
  CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* phr) const { return m_lpfnNew(outer, phr); }
};

extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

class CClassFactory : public IClassFactory, public CBaseObject {
 public:
  explicit CClassFactory(const CFactoryTemplate* tpl);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // Aggregation only for IID_IUnknown; an object whose create function
  // reported a failure is destroyed again.
  STDMETHODIMP CreateInstance(LPUNKNOWN outer, REFIID riid, void** ppv) override;
  STDMETHODIMP LockServer(BOOL lock) override;

  static BOOL IsLocked();

 private:
  volatile LONG m_cRef = 0;
  const CFactoryTemplate* m_pTemplate;
};

// The body of the module's DllMain: records the module handle and runs the
// templates' init routines.
BOOL WINAPI DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID reserved);

extern "C" {
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
STDAPI DllCanUnloadNow();
}
