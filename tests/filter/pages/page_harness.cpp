/*
 * Drives a property page from outside, as a property frame and a user would. PageDriver creates
 * the page, gives it a site and a hidden parent window, then reads and changes controls through
 * window messages, sending the notifications that programmatic changes do not raise.
 * MessageBoxCatcher hooks the current thread while it lives, records each message box and answers
 * it with OK, so a test never waits for a user. The text helpers turn window text into plain
 * strings for comparison.
 */
#include "page_harness.h"

#include <cstring>

namespace {

const wchar_t kParentClass[] = L"KaPageTestParent";

// A second registration of the same class name would fail, so success is remembered for the
// process; after a failure the next call tries again.
void RegisterParentClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kParentClass;
  registered = RegisterClassW(&wc) != 0;
}

// A hook procedure receives no user pointer, so Hook finds its catcher here. Only one catcher can
// be active at a time.
MessageBoxCatcher* g_catcher = nullptr;

BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
  auto* box = reinterpret_cast<MessageBoxCatcher::Box*>(param);
  wchar_t cls[64] = {};
  GetClassNameW(child, cls, 64);
  std::string text = WindowText(child);
  // Window class names are case-insensitive. Static controls without text, such as an icon, are
  // left out.
  if (lstrcmpiW(cls, L"Button") == 0)
    box->buttons.push_back(text);
  else if (lstrcmpiW(cls, L"Static") == 0 && !text.empty())
    box->texts.push_back(text);
  return TRUE;
}

}  // namespace

// Characters outside ASCII become question marks, so expected strings must be plain ASCII.
std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text < 128 ? *text : '?');
  return out;
}

std::string WindowText(HWND hwnd) {
  // Longer text is cut to 511 characters.
  wchar_t text[512] = {};
  GetWindowTextW(hwnd, text, 512);
  return Narrow(text);
}

bool HaveDisplay() {
  // The probe lacks WS_VISIBLE, so nothing appears on screen.
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
  if (!probe) return false;
  DestroyWindow(probe);
  return true;
}

STDMETHODIMP TestSite::QueryInterface(REFIID riid, void** ppv) {
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IPropertyPageSite)) {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

PageDriver::PageDriver(CreateFn create) {
  HRESULT hr = S_OK;
  CUnknown* object = create(nullptr, &hr);
  // This query takes the reference that the destructor releases. If creation or the query fails,
  // the page is not given a site.
  if (object) object->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&page_));
  if (page_) page_->SetPageSite(&site);
  RegisterParentClass();
  parent_ = CreateWindowExW(0, kParentClass, L"page test", WS_OVERLAPPEDWINDOW, 0, 0, 800, 700,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// The order matters: the dialog goes first, while the page still has its objects and site, then
// those are let go, then the page itself. The parent window is destroyed last because the dialog
// is its child.
PageDriver::~PageDriver() {
  if (page_) {
    if (dialog()) page_->Deactivate();
    page_->SetObjects(0, nullptr);
    page_->SetPageSite(nullptr);
    page_->Release();
  }
  if (parent_) DestroyWindow(parent_);
}

HRESULT PageDriver::Activate() {
  RECT r = {0, 0, 780, 680};
  return page_->Activate(parent_, &r, FALSE);
}

std::string PageDriver::Text(int id) const { return WindowText(GetDlgItem(dialog(), id)); }

std::string PageDriver::Selected(int id) const {
  HWND combo = GetDlgItem(dialog(), id);
  LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) return "";
  wchar_t label[256] = {};
  SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(label));
  return Narrow(label);
}

std::vector<std::string> PageDriver::Entries(int id) const {
  HWND combo = GetDlgItem(dialog(), id);
  std::vector<std::string> labels;
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t label[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(label));
    labels.push_back(Narrow(label));
  }
  return labels;
}

bool PageDriver::Checked(int id) const {
  return IsDlgButtonChecked(dialog(), id) == BST_CHECKED;
}

void PageDriver::Type(int id, const char* text) {
  std::wstring wide(text, text + strlen(text));
  SetDlgItemTextW(dialog(), id, wide.c_str());  // the edit notifies EN_CHANGE itself
}

// CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent by hand. An unknown label
// yields CB_ERR, which clears the selection.
void PageDriver::Choose(int id, const char* label) {
  HWND combo = GetDlgItem(dialog(), id);
  std::wstring wide(label, label + strlen(label));
  LRESULT index = SendMessageW(combo, CB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>(wide.c_str()));
  SendMessageW(combo, CB_SETCURSEL, index, 0);
  SendMessageW(dialog(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

void PageDriver::Tick(int id, bool checked) {
  HWND box = GetDlgItem(dialog(), id);
  // BM_SETCHECK changes the box without raising BN_CLICKED, hence the message that follows.
  SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  SendMessageW(dialog(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(box));
}

MessageBoxCatcher::MessageBoxCatcher() {
  g_catcher = this;
  // Only the current thread is hooked, so a box opened on another thread is not caught.
  hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, Hook, nullptr, GetCurrentThreadId());
}

MessageBoxCatcher::~MessageBoxCatcher() {
  if (hook_) UnhookWindowsHookEx(hook_);
  g_catcher = nullptr;
}

// Right after a top-level dialog's WM_INITDIALOG its texts are set and it is
// not shown yet; ending it there answers it before it reaches the screen.
LRESULT CALLBACK MessageBoxCatcher::Hook(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code == HC_ACTION && g_catcher && call->message == WM_INITDIALOG) {
    HWND box = call->hwnd;
    wchar_t cls[64] = {};
    GetClassNameW(box, cls, 64);
    // #32770 is the class of all standard dialogs. Property pages share it but are child windows,
    // so the style test keeps them from being closed.
    if (lstrcmpW(cls, L"#32770") == 0 && !(GetWindowLongW(box, GWL_STYLE) & WS_CHILD)) {
      Box seen;
      seen.caption = WindowText(box);
      EnumChildWindows(box, CollectChild, reinterpret_cast<LPARAM>(&seen));
      g_catcher->boxes.push_back(seen);
      // The caller of MessageBox gets IDOK, whichever buttons the box offered.
      EndDialog(box, IDOK);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
