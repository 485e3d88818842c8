// Replacing the filter's configuration document from outside: from XML text
// or from a settings record. The new document is built apart and takes the
// old one's place only when it is complete, so a refused or failed change
// leaves the configuration as it was.
#pragma once

#include <windows.h>

#include <string>

#include "filter/config_keywords.h"
#include "KaVideoProc.h"
#include "tinyxml.h"

// E_POINTER for a null text, E_INVALIDARG when ValidateXMLConfig refuses it
// (with the reason in *why when why is given); else S_OK with *doc replaced
// by the text's document, with an "aisr" element (model "none", all numbers
// 0) appended when the text has none. The text is parsed once.
HRESULT ReplaceConfigFromText(const KeywordTables& tables, const char* text, TiXmlDocument* doc,
                              std::string* why = nullptr);

// E_POINTER for a null record, E_INVALIDARG when ValidateSettings refuses it
// (with the reason in *why when why is given); else S_OK with *doc rebuilt by
// SettingsToXML.
HRESULT ReplaceConfigFromSettings(const KeywordTables& tables, const VideoProcSettings* settings,
                                  TiXmlDocument* doc, std::string* why = nullptr);
