// The XML configuration document: building the default, printing, parsing
// text from outside, and reading elements and numbers the way every reader of
// the document does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tinyxml.h"

inline constexpr const char* kConfigRootName = "configuration";

// Deepest element nesting accepted from outside. TinyXML parses recursively,
// so a hostile text nested thousands deep would overflow the stack; real
// configurations are two levels deep.
inline constexpr int kMaxConfigNesting = 64;

// Empties the document and gives it the declaration and an empty root.
TiXmlElement* StartConfigDocument(TiXmlDocument* doc);

// The default document: 640 x 480 at 30000/1000 frames per second.
void BuildDefaultDocument(TiXmlDocument* doc);

// The document as text: one tab per nesting level, line feeds.
std::string PrintConfigDocument(const TiXmlDocument& doc);

// Longest configuration text taken from outside, in bytes without the NUL.
// Real configurations are well under a kilobyte; TinyXML takes time that
// grows with the square of an element's attribute count, so a bound on the
// text keeps every parse short.
inline constexpr size_t kMaxConfigTextBytes = 64 * 1024;

// Parses a NUL-terminated text from outside into doc (TinyXML's own encoding
// detection), settled to the form that TinyXML reads back from its own print:
// the document printed and parsed again until the print no longer changes.
// TinyXML prints declaration values unescaped and loses white space that
// character references put at the ends of a text, so a text's first print
// may read back as another document. False, with the reason in *why when
// why is given, for a null text, a text longer than kMaxConfigTextBytes or
// nested deeper than kMaxConfigNesting (both checked before the parser
// runs), a parse error, a character reference to NUL (which every copy of
// the document would cut the string at), and a print that does not settle.
bool ParseConfigText(const char* text, TiXmlDocument* doc, std::string* why = nullptr);

// The document's first element (not necessarily named "configuration").
const TiXmlElement* ConfigRoot(const TiXmlDocument& doc);

// First child element of that name under the root, or null.
const TiXmlElement* FindConfigElement(const TiXmlDocument& doc, const char* name);

// The element's text when its first child is a text node, else null.
const char* ElementText(const TiXmlElement* element);

bool HasAttribute(const TiXmlElement* element, const char* name);

// Null when the element or the attribute is missing.
const char* AttributeText(const TiXmlElement* element, const char* name);

// Integer attribute read like atoi: optional white space and sign, then the
// digits up to the first other character. Absent or without digits: 0. Values
// beyond 32 bits saturate rather than wrap.
int32_t ReadIntAttribute(const TiXmlElement* element, const char* name);

// Decimal attribute read like atof; absent: 0.0.
double ReadDecimalAttribute(const TiXmlElement* element, const char* name);

// Leading decimal integer of a text, like sscanf "%d" / "%lld": 0 when the
// text is null or holds no number; saturating.
int32_t ReadIntText(const char* text);
int64_t ReadInt64Text(const char* text);

void SetIntAttribute(TiXmlElement* element, const char* name, int64_t value);
TiXmlElement* AddElement(TiXmlElement* parent, const char* name);

// Appends "aisr" with "model" "none" and zero "hwa", "hwa_engine",
// "luid_low" and "luid_high": a configuration without AI super resolution,
// which the start of streaming needs to find.
void AddNoAisrElement(TiXmlElement* root);
void SetElementText(TiXmlElement* element, const char* text);
