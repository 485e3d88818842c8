// Validation of configuration text coming from outside the filter.
#pragma once

#include <string>

#include "filter/config_keywords.h"
#include "tinyxml.h"

// True when the text is a configuration the filter may take: it parses, its
// root is "configuration" with at least one child element, every child is one
// of the twelve known elements and passes that element's rule, and both
// "resolution" and "framerate" are present. The output size and the pixel
// aspect ratio must also be ones the engine can make: 30 x 20 to 8192 x 8192,
// and positive terms neither more than five times the other. The text is
// parsed into a document of its own; nothing else is touched. When it is
// refused and why is given, *why names the element or value at fault.
bool ValidateXMLConfig(const KeywordTables& tables, const char* text, std::string* why = nullptr);

// The same rules on a document that ParseConfigText made.
bool ValidateConfigDocument(const KeywordTables& tables, const TiXmlDocument& doc,
                            std::string* why = nullptr);
