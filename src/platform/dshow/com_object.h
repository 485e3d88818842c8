// COM object basics shared by every DirectShow class of the module: the
// non-delegating IUnknown that makes aggregation possible, the process-wide
// count of live objects that DllCanUnloadNow consults, and the helpers for
// handing out interface pointers.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <uuids.h>
#include <evcode.h>
#include <vfwmsgs.h>

// The inner IUnknown of an aggregatable object. The outer object holds it
// and forwards QueryInterface for the interfaces it exposes on our behalf.
struct INonDelegatingUnknown {
  virtual STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual STDMETHODIMP_(ULONG) NonDelegatingAddRef() = 0;
  virtual STDMETHODIMP_(ULONG) NonDelegatingRelease() = 0;
};

// The module instance, recorded by DllEntryPoint; null inside a test program,
// where resource functions then read the program's own resources.
extern HINSTANCE g_hInst;

// Counts itself in the module's object count for its whole lifetime, so the
// module stays loaded while any object (or class factory) is alive.
class CBaseObject {
 public:
  explicit CBaseObject(LPCTSTR name);
  CBaseObject(const CBaseObject&) = delete;
  CBaseObject& operator=(const CBaseObject&) = delete;
  virtual ~CBaseObject();
  static LONG ObjectsActive();

 protected:
  LPCTSTR m_pName;  // a debugging name only; may be null
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
 public:
  // outer: the controlling object when aggregated, else null (the object
  // then controls itself).
  CUnknown(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr = nullptr);
  virtual ~CUnknown() = default;

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  // The IUnknown that public QueryInterface/AddRef/Release go through.
  LPUNKNOWN GetOwner() const { return m_pUnknown; }

 protected:
  volatile LONG m_cRef = 0;

 private:
  LPUNKNOWN const m_pUnknown;
};

// Stores p in *ppv with a reference added through p itself (which, for a
// delegating interface, reaches the owner).
HRESULT GetInterface(LPUNKNOWN p, void** ppv);

inline bool IsEqualGUIDs(REFGUID a, REFGUID b) { return IsEqualGUID(a, b) != 0; }

// The public IUnknown of a class derived from CUnknown and from COM
// interfaces: every call goes to the owner, so an aggregated object shares
// its identity and reference count with the outer object.
#define DECLARE_IUNKNOWN                                                   \
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {          \
    return GetOwner()->QueryInterface(riid, ppv);                          \
  }                                                                        \
  STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }  \
  STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }
