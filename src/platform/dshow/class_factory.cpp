/*
 * Serves COM class creation from the module's template table. DllGetClassObject finds the entry
 * for a class ID and hands out a factory bound to it; the factory's CreateInstance then runs that
 * entry's create function and queries the new object. The server lock count and the live object
 * count together decide whether DllCanUnloadNow lets the module go, and a factory adds to the
 * second through its base class.
 */
#include "platform/dshow/class_factory.h"

#include <new>

namespace {
volatile LONG g_cServerLocks = 0;
}

CClassFactory::CClassFactory(const CFactoryTemplate* tpl)
    : CBaseObject(nullptr), m_pTemplate(tpl) {}

STDMETHODIMP CClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory)) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef() { return InterlockedIncrement(&m_cRef); }

STDMETHODIMP_(ULONG) CClassFactory::Release() {
  LONG n = InterlockedDecrement(&m_cRef);
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP CClassFactory::CreateInstance(LPUNKNOWN outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An aggregated object must hand its inner IUnknown to the outer one.
  if (outer && !IsEqualGUID(riid, IID_IUnknown)) return E_NOINTERFACE;
  HRESULT hr = S_OK;
  CUnknown* obj = m_pTemplate->CreateInstance(outer, &hr);
  if (!obj) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  // The object still has a count of zero here, so it is deleted directly instead of released.
  if (FAILED(hr)) {
    delete obj;
    return hr;
  }
  // CUnknown starts its count at zero, so this temporary reference keeps the object alive during
  // the query. On success the count goes 1, 2, 1 and the caller owns the last reference.
  obj->NonDelegatingAddRef();
  hr = obj->NonDelegatingQueryInterface(riid, ppv);
  obj->NonDelegatingRelease();  // deletes the object when the query failed
  return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL lock) {
  if (lock) InterlockedIncrement(&g_cServerLocks);
  else InterlockedDecrement(&g_cServerLocks);
  return S_OK;
}

BOOL CClassFactory::IsLocked() { return g_cServerLocks > 0; }

BOOL WINAPI DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DisableThreadLibraryCalls(instance);
      // Set before the loop so that the init routines can already use the handle.
      g_hInst = instance;
      for (int i = 0; i < g_cTemplates; ++i)
        if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(TRUE, g_Templates[i].m_ClsID);
      break;
    case DLL_PROCESS_DETACH:
      for (int i = 0; i < g_cTemplates; ++i)
        if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(FALSE, g_Templates[i].m_ClsID);
      break;
    default:
      break;
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // These are the two interfaces the factory answers, so after this check the pointer can be
  // stored below without a query.
  if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IClassFactory))
    return E_NOINTERFACE;
  for (int i = 0; i < g_cTemplates; ++i) {
    if (!g_Templates[i].IsClassID(clsid)) continue;
    auto* factory = new (std::nothrow) CClassFactory(&g_Templates[i]);
    if (!factory) return E_OUTOFMEMORY;
    factory->AddRef();
    *ppv = static_cast<IClassFactory*>(factory);
    return S_OK;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
  return (CClassFactory::IsLocked() || CBaseObject::ObjectsActive() > 0) ? S_FALSE : S_OK;
}
