// The pages in a real property frame: OleCreatePropertyFrame on the real
// filter from the built module, with the module's own class factories serving
// both page classes to this process (no registration needed). A timer on the
// frame's own message loop takes a screenshot of each page, switches tabs,
// and presses OK, all by window messages. Wine's frame never calls a page's
// Apply, so applying is covered by the tests that drive IPropertyPage.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "KaVideoProc.h"
#include "filter/pages/page_ids.h"
#include "page_harness.h"
#include "png_file.h"
#include "wine_path.h"

namespace {

using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(WINAPI*)();

// The caller owns the returned factory and must release it. Null stands for any failure, so the
// test can check its three factories in one assertion.
IClassFactory* FactoryOf(GetClassObjectFn get, REFCLSID clsid) {
  IClassFactory* factory = nullptr;
  return SUCCEEDED(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ? factory : nullptr;
}

// What the timer does, one step per tick once the frame is up.
struct FrameScript {
  // Counts timer calls from the start, including those spent waiting for the frame, so it can
  // serve as the time limit.
  int ticks = 0;
  // Moves on once the frame is found, one step for each tick.
  int step = 0;
  HWND frame = nullptr;
  // A path is added before its screenshot and taken out again if that fails, so a size of 2 means
  // that both files were written.
  std::vector<std::wstring> shots;  // files written
  std::vector<std::string> titles;  // tab labels seen
  bool timedOut = false;
};
// A timer callback without a window gets no user data, so OnTick reaches the script through this
// pointer. It must be set before SetTimer and stay valid until KillTimer.
FrameScript* g_script = nullptr;

// Takes the first visible window of the standard dialog class, #32770, and stops the enumeration
// by returning FALSE. The param points at the HWND to fill, which stays null when nothing matches.
BOOL CALLBACK FindFrame(HWND hwnd, LPARAM param) {
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (IsWindowVisible(hwnd) && lstrcmpW(cls, L"#32770") == 0) {
    *reinterpret_cast<HWND*>(param) = hwnd;
    return FALSE;
  }
  return TRUE;
}

// An id of 0 or a null class matches anything; VisibleChild fills in the two conditions and reads
// the result from found.
struct ChildSearch {
  int id;
  const wchar_t* cls;
  HWND found;
};

BOOL CALLBACK FindVisibleChild(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<ChildSearch*>(param);
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  bool idMatches = search->id == 0 || GetDlgCtrlID(hwnd) == search->id;
  bool clsMatches = !search->cls || lstrcmpiW(cls, search->cls) == 0;
  // Visibility matters because a hidden control can have the same id or class as the one wanted.
  if (idMatches && clsMatches && IsWindowVisible(hwnd)) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// EnumChildWindows also walks children of children, so the control need not sit directly on the
// frame. Returns null when nothing matches.
HWND VisibleChild(HWND frame, int id, const wchar_t* cls) {
  ChildSearch search = {id, cls, nullptr};
  EnumChildWindows(frame, FindVisibleChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring ShotPath(const char* name) { return WinePath(std::string(KA_SHOT_DIR) + "/" + name); }

// The frame as it is on the screen.
bool Screenshot(HWND frame, const std::wstring& path) {
  // RDW_UPDATENOW paints before the call returns. Otherwise the paint messages could still be
  // waiting while the copy is made, and the picture would show old content.
  RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT r;
  GetWindowRect(frame, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // GDI stores rows bottom-up when the height is positive; WritePng needs the top row first.
  bi.bmiHeader.biHeight = -h;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  // GDI may batch its calls, so the copy has to be flushed before the bits are read directly.
  GdiFlush();
  // Rows of 32-bit pixels need no padding, so the stride is exactly four bytes per pixel. The bits
  // are null if the bitmap could not be made.
  bool ok = bits && WritePng(path, w, h, static_cast<const uint8_t*>(bits), w * 4);
  // The bitmap must be out of the device context before it is deleted.
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return ok;
}

// The buffer starts zeroed, so a tab that does not exist gives an empty title.
std::string TabTitle(HWND tab, int index) {
  wchar_t text[128] = {};
  TCITEMW item = {};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = 128;
  SendMessageW(tab, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&item));
  return Narrow(text);
}

// TCM_SETCURSEL moves the selection without sending TCN_SELCHANGE. The frame changes its page on
// that notification, so it is sent by hand, as a click would cause it.
void SelectTab(HWND frame, HWND tab, int index) {
  SendMessageW(tab, TCM_SETCURSEL, index, 0);
  NMHDR note = {tab, static_cast<UINT_PTR>(GetDlgCtrlID(tab)), static_cast<UINT>(TCN_SELCHANGE)};
  SendMessageW(frame, WM_NOTIFY, note.idFrom, reinterpret_cast<LPARAM>(&note));
}

// Runs on the test's own thread, called from the message loop inside OleCreatePropertyFrame. One
// step per tick leaves the frame time to handle its messages in between.
void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
  FrameScript& s = *g_script;
  // With a tick every 100 ms this allows about ten seconds. The cancel is posted, not sent, so the
  // callback returns before the frame handles it.
  if (++s.ticks > 100) {  // something is stuck: close the frame, the test then fails
    s.timedOut = true;
    if (s.frame) PostMessageW(s.frame, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  // The tick that finds the frame does nothing more, which gives the first page another interval
  // to appear.
  if (!s.frame) {
    EnumThreadWindows(GetCurrentThreadId(), FindFrame, reinterpret_cast<LPARAM>(&s.frame));
    return;
  }
  HWND tab = VisibleChild(s.frame, 0, WC_TABCONTROLW);
  switch (s.step) {
    case 0:  // the first page, the one the filter names
      // Without a tab control the titles stay empty, and the comparison at the end of the test
      // fails.
      if (tab) s.titles = {TabTitle(tab, 0), TabTitle(tab, 1)};
      s.shots.push_back(ShotPath("property_frame_page2.png"));
      if (!Screenshot(s.frame, s.shots.back())) s.shots.pop_back();
      // Switched after the picture is taken; the next tick photographs the second page.
      if (tab) SelectTab(s.frame, tab, 1);
      break;
    case 1:
      s.shots.push_back(ShotPath("property_frame_page1.png"));
      if (!Screenshot(s.frame, s.shots.back())) s.shots.pop_back();
      break;
    case 2:
      // BM_CLICK makes the button notify the frame as a mouse click does. Later ticks match no
      // case and just count towards the limit until the frame is gone.
      if (HWND ok = GetDlgItem(s.frame, IDOK)) SendMessageW(ok, BM_CLICK, 0, 0);
      break;
  }
  ++s.step;
}

TEST(PropertyFrame, ShowsBothPagesOfTheFilterAndClosesOnOk) {
  KA_REQUIRE_DISPLAY();
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  const std::string module_path = KA_MODULE_PATH;
  HMODULE module = LoadLibraryW(WinePath(module_path).c_str());
  ASSERT_NE(nullptr, module) << module_path;
  auto get = reinterpret_cast<GetClassObjectFn>(GetProcAddress(module, "DllGetClassObject"));
  auto can_unload = reinterpret_cast<CanUnloadNowFn>(GetProcAddress(module, "DllCanUnloadNow"));
  ASSERT_TRUE(get && can_unload);

  IClassFactory* filter_factory = FactoryOf(get, CLSID_KaVideoProc);
  IClassFactory* page1 = FactoryOf(get, CLSID_KaVideoProcPropertyPage);
  IClassFactory* page2 = FactoryOf(get, CLSID_KaVideoProcPropertyPage2);
  ASSERT_TRUE(filter_factory && page1 && page2);
  // The frame creates its pages by class id. Registering the module's factories for this process
  // lets COM find them without registry entries; the cookies are needed to revoke them.
  DWORD cookie1 = 0, cookie2 = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_KaVideoProcPropertyPage, page1, CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie1));
  ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_KaVideoProcPropertyPage2, page2, CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie2));

  IUnknown* filter = nullptr;
  ASSERT_EQ(S_OK, filter_factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&filter)));
  ISpecifyPropertyPages* specify = nullptr;
  ASSERT_EQ(S_OK, filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify)));
  CAUUID offered = {};
  ASSERT_EQ(S_OK, specify->GetPages(&offered));
  specify->Release();
  // The array belongs to the caller, so the ids are copied out before it is freed.
  std::vector<CLSID> pages(offered.pElems, offered.pElems + offered.cElems);
  CoTaskMemFree(offered.pElems);
  ASSERT_EQ(1u, pages.size());
  EXPECT_TRUE(IsEqualGUID(pages[0], CLSID_KaVideoProcPropertyPage2));
  pages.push_back(CLSID_KaVideoProcPropertyPage);  // served, not offered: added by hand

  FrameScript script;
  g_script = &script;
  // The timer has no window, so its messages go to this thread's queue. They are dispatched while
  // OleCreatePropertyFrame blocks, and that call returns once the frame has closed.
  UINT_PTR timer = SetTimer(nullptr, 0, 100, OnTick);
  HRESULT hr = OleCreatePropertyFrame(nullptr, 0, 0, L"Loka Video Processor", 1, &filter,
                                      static_cast<ULONG>(pages.size()), pages.data(), 0, 0, nullptr);
  KillTimer(nullptr, timer);
  g_script = nullptr;
  // COM holds references to the registered factories. Revoking them and then releasing the test's
  // own ones is what lets DllCanUnloadNow report S_OK below.
  CoRevokeClassObject(cookie1);
  CoRevokeClassObject(cookie2);
  page1->Release();
  page2->Release();
  filter_factory->Release();

  EXPECT_EQ(S_OK, hr);
  EXPECT_FALSE(script.timedOut);
  // Both pages have the same title, so this proves that there are two tabs but not which page is
  // on which.
  EXPECT_EQ((std::vector<std::string>{"Loka Video Processor", "Loka Video Processor"}), script.titles);
  EXPECT_EQ(2u, script.shots.size());
  // This must come before the unload check, since a living filter object would keep the module in
  // use.
  EXPECT_EQ(0u, filter->Release());  // the frame and its pages let go of the filter
  EXPECT_EQ(S_OK, can_unload());
  CoUninitialize();
}

}  // namespace
