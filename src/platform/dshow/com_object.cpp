#include "platform/dshow/com_object.h"

HINSTANCE g_hInst = nullptr;

namespace {
volatile LONG g_cActiveObjects = 0;
}

CBaseObject::CBaseObject(LPCTSTR name) : m_pName(name) {
  InterlockedIncrement(&g_cActiveObjects);
}

CBaseObject::~CBaseObject() { InterlockedDecrement(&g_cActiveObjects); }

LONG CBaseObject::ObjectsActive() { return g_cActiveObjects; }

CUnknown::CUnknown(LPCTSTR name, LPUNKNOWN outer, HRESULT*)
    : CBaseObject(name),
      // Without an outer object the non-delegating interface is our public
      // IUnknown as well; the two tables have the same layout.
      m_pUnknown(outer ? outer
                       : reinterpret_cast<LPUNKNOWN>(
                             static_cast<INonDelegatingUnknown*>(this))) {}

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUIDs(riid, IID_IUnknown)) {
    // The inner unknown itself, never the owner: this is what an outer object
    // keeps to reach us.
    *ppv = static_cast<INonDelegatingUnknown*>(this);
    NonDelegatingAddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease() {
  LONG n = InterlockedDecrement(&m_cRef);
  if (n == 0) {
    // A destructor that briefly AddRefs and Releases (for example through a
    // QueryInterface on itself) must not delete the object a second time.
    m_cRef = 1;
    delete this;
    return 0;
  }
  return static_cast<ULONG>(n);
}

HRESULT GetInterface(LPUNKNOWN p, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = p;
  p->AddRef();
  return S_OK;
}
