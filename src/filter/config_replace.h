// Replacing the filter's configuration document from outside: from XML text
// or from a settings record. The new document is built apart and takes the
// old one's place only when it is complete, so a refused or failed change
// leaves the configuration as it was.
#pragma once

#include <windows.h>

#include "filter/config_keywords.h"
#include "KaVideoProc.h"
#include "tinyxml.h"

// E_POINTER for a null text, E_INVALIDARG when ValidateXMLConfig refuses it,
// E_FAIL when it does not parse again; else S_OK with *doc replaced by the
// text's document, with an "aisr" element (model "none", all numbers 0)
// appended when the text has none.
HRESULT ReplaceConfigFromText(const KeywordTables& tables, const char* text, TiXmlDocument* doc);

// E_POINTER for a null record, E_INVALIDARG when ValidateSettings refuses it;
// else S_OK with *doc rebuilt by SettingsToXML.
HRESULT ReplaceConfigFromSettings(const KeywordTables& tables, const VideoProcSettings* settings,
                                  TiXmlDocument* doc);
