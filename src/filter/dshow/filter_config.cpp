// The configuration interfaces: the settings record and the XML text, both
// views of the one configuration document.
#include <cstring>
#include <string>

#include "filter/config_document.h"
#include "filter/config_replace.h"
#include "filter/dshow/filter.h"
#include "filter/settings_convert.h"

STDMETHODIMP CFilter::GetSettings(VideoProcSettings* settings) {
  if (!settings) return E_POINTER;
  std::memset(settings, 0, sizeof *settings);
  CAutoLock lock(&m_csConfig);
  XMLToSettings(m_KeywordTables, m_ConfigDocument, settings);
  return S_OK;
}

// Both setters hold the filter lock across their state checks and the change:
// the output connects under that lock too, so it cannot connect with the old
// document's type while the new document goes in.
STDMETHODIMP CFilter::SetSettings(const VideoProcSettings* settings) {
  if (!settings) return E_POINTER;
  CAutoLock filter(&m_csFilter);
  if (m_pOutput && m_pOutput->IsConnected()) return E_FAIL;
  CAutoLock lock(&m_csConfig);
  HRESULT hr = ReplaceConfigFromSettings(m_KeywordTables, settings, &m_ConfigDocument);
  if (FAILED(hr)) return hr;
  // The record has no crop: the input format must lose the old one too.
  if (m_pInput && m_pInput->IsConnected()) RebuildInputFormatLocked();
  m_AutoConfigure = false;
  return S_OK;
}

STDMETHODIMP CFilter::SetXMLConfig(const char* text) {
  if (!text) return E_POINTER;
  CAutoLock filter(&m_csFilter);
  if (!IsStopped()) return E_FAIL;
  if (m_pOutput && m_pOutput->IsConnected()) return E_FAIL;
  CAutoLock lock(&m_csConfig);
  HRESULT hr = ReplaceConfigFromText(m_KeywordTables, text, &m_ConfigDocument);
  if (FAILED(hr)) return hr;
  if (m_pInput && m_pInput->IsConnected()) RebuildInputFormatLocked();
  m_AutoConfigure = false;
  return S_OK;
}

STDMETHODIMP CFilter::GetXMLConfig(char** text) {
  if (!text) return E_POINTER;
  std::string printed;
  {
    CAutoLock lock(&m_csConfig);
    printed = PrintConfigDocument(m_ConfigDocument);
  }
  char* copy = static_cast<char*>(CoTaskMemAlloc(printed.size() + 1));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, printed.c_str(), printed.size() + 1);
  *text = copy;
  return S_OK;
}
