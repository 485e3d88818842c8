/*
 * Turns XML text or a settings record into a new configuration document. Text is parsed and then
 * judged as a document, whereas a record is judged before any XML is made from it.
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
  // Validation does not require "aisr", but refuses one lacking any of the five attributes, so
  // only a wholly absent element needs filling in.
  if (!root->FirstChildElement("aisr")) {
    TiXmlElement* aisr = AddElement(root, "aisr");
    aisr->SetAttribute("model", "none");
    aisr->SetAttribute("hwa", "0");
    aisr->SetAttribute("hwa_engine", "0");
    aisr->SetAttribute("luid_low", "0");
    aisr->SetAttribute("luid_high", "0");
  }
  *doc = fresh;
  return S_OK;
}

HRESULT ReplaceConfigFromSettings(const KeywordTables& tables, const VideoProcSettings* settings,
                                  TiXmlDocument* doc, std::string* why) {
  if (!settings) return E_POINTER;
  // The document made below does not pass through ValidateConfigDocument, so this is the only
  // check here.
  if (!ValidateSettings(settings, why)) return E_INVALIDARG;
  TiXmlDocument fresh;
  SettingsToXML(tables, &fresh, settings);
  *doc = fresh;
  return S_OK;
}
