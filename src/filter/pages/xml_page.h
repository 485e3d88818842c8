// Property page 2: edits a copy of the configuration document through
// IKaXMLFilterConfig, with crop, rotation, border colour, field dominance and
// start time beside the settings of page 1. The filter offers this page.
#pragma once

#include "filter/pages/config_page.h"
#include "KaVideoProc.h"
#include "tinyxml.h"

class CProp2 : public ConfigPage<IKaXMLFilterConfig> {
 public:
  // The class factory's create function: E_OUTOFMEMORY in *phr and null when
  // the page cannot be allocated.
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);

  explicit CProp2(LPUNKNOWN outer);

  HRESULT OnConnect(IUnknown* object) override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  HRESULT OnApplyChanges() override;

 private:
  // The filter's configuration into the page document; E_FAIL when there is
  // no text or it does not parse.
  HRESULT LoadConfig();
  void FillDialogFromXML();
  void DialogToXML();

  TiXmlDocument m_doc;
};
