// Property page 1: edits a copy of the settings record through IKaVideoProc.
// Registered and creatable by its class identifier; the filter offers page 2.
#pragma once

#include "filter/pages/config_page.h"
#include "KaVideoProc.h"

class CProp : public ConfigPage<IKaVideoProc> {
 public:
  // The class factory's create function: E_OUTOFMEMORY in *phr and null when
  // the page cannot be allocated.
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);

  explicit CProp(LPUNKNOWN outer);

  HRESULT OnConnect(IUnknown* object) override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  HRESULT OnApplyChanges() override;

 private:
  void FillDialog();
  void ReadDialog();

  VideoProcSettings m_settings = {};
};
