// The configuration interfaces: the settings record and the XML text, both
// views of the one configuration document.
#include <cstring>
#include <string>

#include "engine/log/logger.h"
#include "filter/config_document.h"
#include "filter/config_replace.h"
#include "filter/dshow/filter.h"
#include "filter/dshow/filter_log.h"
#include "filter/engine_config.h"
#include "filter/settings_convert.h"

#include <oleauto.h>

namespace {

// A refused configuration names what was refused: one log line, and the COM
// error object of the calling thread, so that a host can show the reason
// beside the HRESULT.
void ReportRefusal(const char* method, REFIID iid, const std::string& why) {
  FilterLog("%s refused the configuration: %s", method, why.c_str());
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create)) || !create) return;
  const std::wstring description = Utf8ToWide(why.c_str());
  create->SetGUID(iid);
  create->SetSource(const_cast<LPOLESTR>(L"KaVideoProc"));
  create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
}

}  // namespace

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
  std::string why;
  HRESULT hr = ReplaceConfigFromSettings(m_KeywordTables, settings, &m_ConfigDocument, &why);
  if (hr == E_INVALIDARG) ReportRefusal("SetSettings", IID_IKaVideoProc, why);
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
  std::string why;
  HRESULT hr = ReplaceConfigFromText(m_KeywordTables, text, &m_ConfigDocument, &why);
  if (hr == E_INVALIDARG) ReportRefusal("SetXMLConfig", IID_IKaXMLFilterConfig, why);
  if (FAILED(hr)) return hr;
  for (const std::string& note : UnknownKeywordsReadAsAutomatic(m_ConfigDocument))
    FilterWarning("%s", note.c_str());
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
