// A property page shown by a property frame: a child dialog from the
// module's resources, created on Activate and destroyed on Deactivate. The
// derived page connects to its object and applies changes through hooks.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "platform/dshow/com_object.h"

class CBasePropertyPage : public CUnknown, public IPropertyPage {
 public:
  // dialogId: the page's dialog template; titleId: its title string.
  CBasePropertyPage(LPCTSTR name, LPUNKNOWN outer, int dialogId, int titleId);
  ~CBasePropertyPage() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPropertyPage
  STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
  STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  STDMETHODIMP Deactivate() override;
  // Title from the string resource, size from the dialog template.
  STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
  // One object connects (OnConnect), none disconnects (OnDisconnect).
  STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
  STDMETHODIMP Show(UINT cmdShow) override;
  STDMETHODIMP Move(LPCRECT rect) override;
  STDMETHODIMP IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
  // OnApplyChanges runs only when the page is dirty; success makes it clean.
  STDMETHODIMP Apply() override;
  STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return E_NOTIMPL; }

  // Lifecycle hooks.
  virtual HRESULT OnConnect(IUnknown*) { return S_OK; }
  virtual HRESULT OnDisconnect() { return S_OK; }
  virtual HRESULT OnActivate() { return S_OK; }
  virtual HRESULT OnDeactivate() { return S_OK; }
  virtual HRESULT OnApplyChanges() { return S_OK; }
  // Every dialog message of the page; the default handles none (returns 0).
  virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND Window() const { return m_hwnd; }

 protected:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // The dialog template's size in pixels, measured on a hidden instance.
  HRESULT GetDialogSize(SIZE* size);

  HWND m_hwnd = nullptr;   // the page's dialog while active
  HWND m_Dlg = nullptr;    // the same window, known from WM_INITDIALOG on
  IPropertyPageSite* m_pPageSite = nullptr;
  BOOL m_bDirty = FALSE;
  BOOL m_bObjectSet = FALSE;
  int m_TitleId;
  int m_DialogId;
};
