/*
 * Builds each candidate in a local document and assigns it to *doc as the last step, so an early
 * return leaves the caller's document untouched.
 */
#include "filter/config_replace.h"

#include "filter/config_document.h"
#include "filter/config_validate.h"
#include "filter/settings_convert.h"

HRESULT ReplaceConfigFromText(const KeywordTables& tables, const char* text, TiXmlDocument* doc,
                              std::string* why) {
  if (!text) return E_POINTER;
  TiXmlDocument fresh;
  if (!ParseConfigText(text, &fresh, why) || !ValidateConfigDocument(tables, fresh, why))
    return E_INVALIDARG;
  TiXmlElement* root = fresh.RootElement();
  // Validation does not demand "aisr", yet StartStreaming fails without it; root is non-null here
  // because validation refuses a document without one.
  if (!root->FirstChildElement("aisr")) AddNoAisrElement(root);
  *doc = fresh;
  return S_OK;
}

HRESULT ReplaceConfigFromSettings(const KeywordTables& tables, const VideoProcSettings* settings,
                                  TiXmlDocument* doc, std::string* why) {
  if (!settings) return E_POINTER;
  if (!ValidateSettings(settings, why)) return E_INVALIDARG;
  TiXmlDocument fresh;
  SettingsToXML(tables, &fresh, settings);
  *doc = fresh;
  return S_OK;
}
