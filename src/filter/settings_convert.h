// Conversions between the settings record and the configuration document.
#pragma once

#include "filter/config_keywords.h"
#include "KaVideoProc.h"
#include "tinyxml.h"

#include <string>

// True when every coded field is in range, the size is 30 x 20 to 8192 x 8192,
// the aspect terms are positive and neither more than five times the other,
// the frame-rate terms are non-zero and zoom lies in [0, 1]. When the record
// is refused and why is given, *why names the field and its value.
bool ValidateSettings(const VideoProcSettings* settings, std::string* why = nullptr);

// Fills a zeroed record from the document. Stops silently at the first element
// that does not fit: what was read stays, the rest stays zero. Rotation and
// crop are never read.
void XMLToSettings(const KeywordTables& tables, const TiXmlDocument& doc, VideoProcSettings* out);

// Rebuilds the document from a record that passed ValidateSettings. Never
// writes a crop.
void SettingsToXML(const KeywordTables& tables, TiXmlDocument* doc,
                   const VideoProcSettings* settings);
