// What the two property pages share: the configuration interface they are
// connected to, the active flag, and the handling of control notifications.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "filter/pages/page_ids.h"
#include "platform/dshow/property_page.h"

template <class Config>
class ConfigPage : public CBasePropertyPage {
 protected:
  ConfigPage(LPCTSTR name, LPUNKNOWN outer, int dialogId)
      : CBasePropertyPage(name, outer, dialogId, IDS_PAGE_TITLE) {}
  ~ConfigPage() override { ReleaseConfig(); }

  // Takes the object's configuration interface; E_NOINTERFACE without one.
  // A page connected again lets go of its previous object first.
  HRESULT ConnectConfig(IUnknown* object, REFIID iid) {
    ReleaseConfig();
    void* config = nullptr;
    if (!object || FAILED(object->QueryInterface(iid, &config)) || !config) return E_NOINTERFACE;
    m_config = static_cast<Config*>(config);
    return S_OK;
  }

  HRESULT OnDisconnect() override {
    ReleaseConfig();
    return S_OK;
  }

  // Every command message is taken here. Only those of an active page mark
  // it dirty: the notifications the page causes while filling its own
  // controls come before the active flag is set.
  INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg != WM_COMMAND) return CBasePropertyPage::OnReceiveMessage(hwnd, msg, wParam, lParam);
    if (m_active) {
      m_bDirty = TRUE;
      if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
    }
    return 1;
  }

  // The dialog exists from activation until the base page destroys it after
  // OnDeactivate; controls are read and written only then.
  HWND Dialog() const { return Window(); }

  Config* m_config = nullptr;
  BOOL m_active = FALSE;

 private:
  void ReleaseConfig() {
    if (m_config) {
      m_config->Release();
      m_config = nullptr;
    }
  }
};
