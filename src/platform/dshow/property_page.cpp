#include "platform/dshow/property_page.h"

#include <cwchar>

CBasePropertyPage::CBasePropertyPage(LPCTSTR name, LPUNKNOWN outer, int dialogId, int titleId)
    : CUnknown(name, outer), m_TitleId(titleId), m_DialogId(dialogId) {}

CBasePropertyPage::~CBasePropertyPage() {
  if (m_hwnd) DestroyWindow(m_hwnd);
  if (m_pPageSite) m_pPageSite->Release();
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUIDs(riid, IID_IPropertyPage))
    return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBasePropertyPage::SetPageSite(IPropertyPageSite* site) {
  if (site) {
    if (m_pPageSite) return E_UNEXPECTED;
    m_pPageSite = site;
    m_pPageSite->AddRef();
  } else {
    if (!m_pPageSite) return E_UNEXPECTED;
    m_pPageSite->Release();
    m_pPageSite = nullptr;
  }
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  if (count == 1) {
    if (!objects || !objects[0]) return E_POINTER;
    // Set before the hook runs, so OnConnect already sees the page as having an object; a refusal
    // takes it back.
    m_bObjectSet = TRUE;
    HRESULT hr = OnConnect(objects[0]);
    if (FAILED(hr)) m_bObjectSet = FALSE;
    return hr;
  }
  if (count == 0) {
    m_bObjectSet = FALSE;
    return OnDisconnect();
  }
  return E_UNEXPECTED;  // one object per page
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CBasePropertyPage* page;
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    page = reinterpret_cast<CBasePropertyPage*>(lParam);
    if (!page) return FALSE;
    // WM_INITDIALOG arrives before CreateDialogParamW returns, so m_hwnd is still null at this
    // point; a handler for it has to use m_Dlg or its hwnd argument.
    page->m_Dlg = hwnd;
  } else {
    page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!page) return FALSE;  // messages before WM_INITDIALOG or from a measuring instance
  }
  return page->OnReceiveMessage(hwnd, msg, wParam, lParam);
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

STDMETHODIMP CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL) {
  if (!rect) return E_POINTER;
  if (m_hwnd) return E_UNEXPECTED;  // already active
  m_hwnd = CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(m_DialogId), parent, DialogProc,
                              reinterpret_cast<LPARAM>(this));
  if (!m_hwnd) return E_OUTOFMEMORY;
  // The hook runs before the page is moved and shown. When it fails, m_hwnd goes back to null, so
  // that a later Activate passes the already-active check.
  HRESULT hr = OnActivate();
  if (FAILED(hr)) {
    DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
    return hr;
  }
  Move(rect);
  return Show(SW_SHOWNORMAL);
}

STDMETHODIMP CBasePropertyPage::Deactivate() {
  if (!m_hwnd) return E_UNEXPECTED;
  // The hook runs while the controls still exist and can be read. Its result is returned, but a
  // failure does not keep the window alive.
  HRESULT hr = OnDeactivate();
  DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
  m_Dlg = nullptr;
  return hr;
}

STDMETHODIMP CBasePropertyPage::Show(UINT cmdShow) {
  if (!m_hwnd) return E_UNEXPECTED;
  if (cmdShow != SW_SHOW && cmdShow != SW_SHOWNORMAL && cmdShow != SW_HIDE) return E_INVALIDARG;
  ShowWindow(m_hwnd, cmdShow);
  InvalidateRect(m_hwnd, nullptr, TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT rect) {
  if (!rect) return E_POINTER;
  if (!m_hwnd) return E_UNEXPECTED;
  MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
             TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Apply() {
  if (!m_bObjectSet || !m_pPageSite) return E_UNEXPECTED;
  if (!m_bDirty) return S_OK;
  HRESULT hr = OnApplyChanges();
  if (SUCCEEDED(hr)) m_bDirty = FALSE;
  return hr;
}

namespace {
// The dialog template's size in dialog units; both template forms.
bool TemplateSize(int dialogId, SIZE* units) {
  HRSRC res =
      FindResourceW(g_hInst, MAKEINTRESOURCEW(dialogId), MAKEINTRESOURCEW(5) /* RT_DIALOG */);
  if (!res) return false;
  HGLOBAL mem = LoadResource(g_hInst, res);
  const auto* words = mem ? static_cast<const WORD*>(LockResource(mem)) : nullptr;
  if (!words) return false;
  if (words[0] == 1 && words[1] == 0xFFFF) {  // DLGTEMPLATEEX
    const auto* ex = reinterpret_cast<const BYTE*>(words);
    units->cx = *reinterpret_cast<const short*>(ex + 22);
    units->cy = *reinterpret_cast<const short*>(ex + 24);
  } else {
    const auto* t = reinterpret_cast<const DLGTEMPLATE*>(words);
    units->cx = t->cx;
    units->cy = t->cy;
  }
  return true;
}
}  // namespace

HRESULT CBasePropertyPage::GetDialogSize(SIZE* size) {
  SIZE units;
  if (!TemplateSize(m_DialogId, &units)) return E_FAIL;
  // Dialog units depend on the template's font; a hidden instance converts
  // them exactly. Without a window station, the system font's base units do.
  HWND probe = CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(m_DialogId), GetDesktopWindow(),
                                  DialogProc, 0);
  RECT r = {0, 0, units.cx, units.cy};
  if (probe) {
    MapDialogRect(probe, &r);
    DestroyWindow(probe);
  } else {
    LONG base = GetDialogBaseUnits();
    // A horizontal unit is a quarter of the base width, a vertical one an eighth of the base
    // height. With base units of 8 by 16, a 200 by 100 template becomes 200*8/4 = 400 by 100*16/8
    // = 200 pixels.
    r.right = MulDiv(units.cx, LOWORD(base), 4);
    r.bottom = MulDiv(units.cy, HIWORD(base), 8);
  }
  size->cx = r.right;
  size->cy = r.bottom;
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  WCHAR title[256];
  int n = LoadStringW(g_hInst, m_TitleId, title, 256);
  if (n <= 0) title[0] = 0, n = 0;
  // The caller frees the title with CoTaskMemFree, hence this allocator. A missing string gives an
  // empty title, not an error. If measuring fails, the copy is freed here and info is still
  // untouched.
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((n + 1) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  wmemcpy(copy, title, n);
  copy[n] = 0;
  SIZE size = {0, 0};
  HRESULT hr = GetDialogSize(&size);
  if (FAILED(hr)) {
    CoTaskMemFree(copy);
    return hr;
  }
  info->cb = sizeof(*info);
  info->pszTitle = copy;
  info->size = size;
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  return S_OK;
}
