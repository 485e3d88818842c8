// Validation of configuration text coming from outside the filter.
#pragma once

#include "filter/config_keywords.h"

// True when the text is a configuration the filter may take: it parses, its
// root is "configuration" with at least one child element, every child is one
// of the twelve known elements and passes that element's rule, and both
// "resolution" and "framerate" are present. The text is parsed into a
// document of its own; nothing else is touched.
bool ValidateXMLConfig(const KeywordTables& tables, const char* text);
