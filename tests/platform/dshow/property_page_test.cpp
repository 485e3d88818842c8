/*
 * Takes a property page through the calls its frame would make and checks which hooks the base
 * class calls. The first test needs no window: it sets an object and a site, applies changes,
 * reads the page info and takes everything back. The second creates the real dialog and sends it a
 * message. Both turn on the dirty flag, which the page sets on itself and which decides whether
 * Apply does any work.
 */
#include <gtest/gtest.h>

#include "test_filters.h"

namespace {

struct Page : CBasePropertyPage {
  Page() : CBasePropertyPage(nullptr, nullptr, 101, 102) {}
  // Keeps the pointer without taking a reference.
  HRESULT OnConnect(IUnknown* u) override { connected = u; ++connects; return S_OK; }
  HRESULT OnDisconnect() override { connected = nullptr; ++disconnects; return S_OK; }
  HRESULT OnActivate() override { ++activates; return S_OK; }
  HRESULT OnDeactivate() override { ++deactivates; return S_OK; }
  HRESULT OnApplyChanges() override { ++applies; return S_OK; }
  INT_PTR OnReceiveMessage(HWND h, UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_COMMAND) {
      ++commands;
      m_bDirty = TRUE;
      // A nonzero result marks the message as handled; everything else goes to the base class.
      return 1;
    }
    return CBasePropertyPage::OnReceiveMessage(h, msg, w, l);
  }
  void MarkDirty() { m_bDirty = TRUE; }
  IUnknown* connected = nullptr;
  int connects = 0, disconnects = 0, activates = 0, deactivates = 0, applies = 0, commands = 0;
};

// A page site that only counts status changes.
struct Site : IPropertyPageSite {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IPropertyPageSite)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Never deletes, because the site lives on the test's stack. The count only shows whether the
  // page gave its references back.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP OnStatusChange(DWORD) override { return S_OK; }
  STDMETHODIMP GetLocaleID(LCID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
  LONG refs = 1;
};

}  // namespace

TEST(PropertyPage, ObjectsSiteAndApplyOnlyWhenDirty) {
  LONG baseline = CBaseObject::ObjectsActive();
  auto* page = new Page;
  page->NonDelegatingAddRef();
  Site site;
  // The site doubles as the object being edited, since all the page needs here is an IUnknown.
  IUnknown* object = &site;
  EXPECT_EQ(E_UNEXPECTED, page->Apply());  // no object, no site
  ASSERT_EQ(S_OK, page->SetObjects(1, &object));
  EXPECT_EQ(1, page->connects);
  EXPECT_EQ(E_UNEXPECTED, page->Apply());  // still no site
  ASSERT_EQ(S_OK, page->SetPageSite(&site));
  // A second site is refused while one is set; passing null clears it first.
  EXPECT_EQ(E_UNEXPECTED, page->SetPageSite(&site));
  EXPECT_EQ(S_FALSE, page->IsPageDirty());
  EXPECT_EQ(S_OK, page->Apply());
  EXPECT_EQ(0, page->applies);  // clean: nothing to apply
  page->MarkDirty();
  EXPECT_EQ(S_OK, page->Apply());
  EXPECT_EQ(1, page->applies);
  EXPECT_EQ(S_FALSE, page->IsPageDirty());

  PROPPAGEINFO info = {};
  ASSERT_EQ(S_OK, page->GetPageInfo(&info));
  EXPECT_STREQ(L"Ka Test Page", info.pszTitle);
  EXPECT_GT(info.size.cx, 200);  // dialog units become pixels
  EXPECT_GT(info.size.cy, 100);
  // The title is task memory that the caller has to free.
  CoTaskMemFree(info.pszTitle);

  // A count of zero is how the frame takes the objects away, and it leads to OnDisconnect.
  ASSERT_EQ(S_OK, page->SetObjects(0, nullptr));
  EXPECT_EQ(1, page->disconnects);
  EXPECT_EQ(S_OK, page->SetPageSite(nullptr));
  // Back at its initial 1, so the references taken for both roles, object and site, are gone.
  EXPECT_EQ(1, site.refs);
  EXPECT_EQ(0u, page->NonDelegatingRelease());
  EXPECT_EQ(baseline, CBaseObject::ObjectsActive());
}

TEST(PropertyPage, ActivateMakesTheChildDialogAndForwardsMessages) {
  auto* page = new Page;
  page->NonDelegatingAddRef();
  RECT r = {0, 0, 300, 200};
  HRESULT hr = page->Activate(GetDesktopWindow(), &r, FALSE);
  // Without a desktop the dialog cannot be created; that says nothing about the page, so the test
  // is skipped.
  if (hr == E_OUTOFMEMORY && !page->Window()) {
    page->NonDelegatingRelease();
    GTEST_SKIP() << "no window station for dialogs";
  }
  ASSERT_EQ(S_OK, hr);
  EXPECT_EQ(1, page->activates);
  EXPECT_EQ(E_UNEXPECTED, page->Activate(GetDesktopWindow(), &r, FALSE));
  // SendMessageW returns after the dialog procedure has run, so the counter can be read straight
  // away.
  SendMessageW(page->Window(), WM_COMMAND, MAKEWPARAM(1002, EN_CHANGE), 0);
  EXPECT_EQ(1, page->commands);
  EXPECT_EQ(S_OK, page->IsPageDirty());
  EXPECT_EQ(S_OK, page->Deactivate());
  EXPECT_EQ(1, page->deactivates);
  EXPECT_EQ(E_UNEXPECTED, page->Deactivate());
  EXPECT_EQ(0u, page->NonDelegatingRelease());
}
