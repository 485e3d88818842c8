// Drives a property page the way a property frame does, through
// IPropertyPage only: a page site that counts dirty notifications, a hidden
// parent window for the page's dialog, helpers that read and edit the
// dialog's controls with the messages a user's input would cause, and a
// catcher that records and dismisses message boxes.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <string>
#include <vector>

#include "platform/dshow/com_object.h"

// True when windows can be made (a display is there).
bool HaveDisplay();

#define KA_REQUIRE_DISPLAY() \
  if (!HaveDisplay()) GTEST_SKIP() << "no display for dialogs"

struct TestSite : IPropertyPageSite {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP OnStatusChange(DWORD flags) override {
    if (flags & PROPPAGESTATUS_DIRTY) ++dirtyNotes;
    return S_OK;
  }
  STDMETHODIMP GetLocaleID(LCID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
  LONG refs = 1;
  int dirtyNotes = 0;
};

// A page made by its create function, sited, under a hidden parent window.
class PageDriver {
 public:
  using CreateFn = CUnknown*(CALLBACK*)(LPUNKNOWN, HRESULT*);
  explicit PageDriver(CreateFn create);
  ~PageDriver();

  IPropertyPage* page() const { return page_; }
  HRESULT Connect(IUnknown* object) { return page_->SetObjects(1, &object); }
  HRESULT Disconnect() { return page_->SetObjects(0, nullptr); }
  HRESULT Activate();
  HRESULT Deactivate() { return page_->Deactivate(); }
  bool Dirty() const { return page_->IsPageDirty() == S_OK; }
  HRESULT Apply() { return page_->Apply(); }

  // The page's dialog while active.
  HWND dialog() const { return GetWindow(parent_, GW_CHILD); }

  // What the controls show.
  std::string Text(int id) const;
  std::string Selected(int id) const;            // the selected combo label, "" for none
  std::vector<std::string> Entries(int id) const;  // all combo labels in order
  bool Checked(int id) const;

  // Edits as a user makes them; each one notifies the dialog.
  void Type(int id, const char* text);
  void Choose(int id, const char* label);
  void Tick(int id, bool checked);

  TestSite site;

 private:
  HWND parent_ = nullptr;
  IPropertyPage* page_ = nullptr;
};

// Records every message box shown on this thread while it lives and answers
// it with OK.
class MessageBoxCatcher {
 public:
  struct Box {
    std::string caption;
    std::vector<std::string> texts;    // static controls
    std::vector<std::string> buttons;  // button labels
  };
  MessageBoxCatcher();
  ~MessageBoxCatcher();
  std::vector<Box> boxes;

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
  HHOOK hook_ = nullptr;
};

std::string Narrow(const wchar_t* text);
std::string WindowText(HWND hwnd);
