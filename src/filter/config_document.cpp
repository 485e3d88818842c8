#include "filter/config_document.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filter/refusal.h"

TiXmlElement* StartConfigDocument(TiXmlDocument* doc) {
  doc->Clear();
  doc->LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", ""));
  return static_cast<TiXmlElement*>(doc->LinkEndChild(new TiXmlElement(kConfigRootName)));
}

void BuildDefaultDocument(TiXmlDocument* doc) {
  TiXmlElement* root = StartConfigDocument(doc);
  TiXmlElement* resolution = AddElement(root, "resolution");
  SetIntAttribute(resolution, "width", 640);
  SetIntAttribute(resolution, "height", 480);
  TiXmlElement* framerate = AddElement(root, "framerate");
  SetIntAttribute(framerate, "num", 30000);
  SetIntAttribute(framerate, "denom", 1000);
}

std::string PrintConfigDocument(const TiXmlDocument& doc) {
  TiXmlPrinter printer;
  printer.SetIndent("\t");
  printer.SetLineBreak("\n");
  doc.Accept(&printer);
  return printer.Str();
}

namespace {

// Moves p past the first occurrence of terminator; null when there is none.
const char* SkipPast(const char* p, const char* terminator) {
  const char* hit = std::strstr(p, terminator);
  return hit ? hit + std::strlen(terminator) : nullptr;
}

// An upper bound of the element nesting of a text, computed without
// recursion; stops counting once the limit is passed. Each construct is
// skipped no further than TinyXML reads it, so the count never falls short
// of the parser's depth; markup that TinyXML rejects may be overcounted.
bool NestingWithinLimit(const char* p) {
  int depth = 0;
  while (p && *p) {
    if (*p != '<') {
      ++p;
      continue;
    }
    if (p[1] == '/') {
      if (depth > 0) --depth;
      p = SkipPast(p, ">");
    } else if (p[1] == '?') {
      // TinyXML ends a declaration or processing instruction at the first
      // '>', not at "?>"; skipping further would hide elements it parses.
      p = SkipPast(p, ">");
    } else if (std::strncmp(p, "<!--", 4) == 0) {
      p = SkipPast(p + 4, "-->");
    } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
      p = SkipPast(p + 9, "]]>");
    } else if (p[1] == '!') {
      p = SkipPast(p, ">");
    } else {
      // A start tag: quoted attribute values may hold '>' and '/'.
      ++p;
      char quote = 0;
      char last = 0;
      while (*p && (quote || *p != '>')) {
        if (quote) {
          if (*p == quote) quote = 0;
        } else if (*p == '"' || *p == '\'') {
          quote = *p;
        }
        last = *p++;
      }
      if (!*p) break;
      ++p;
      if (last != '/' && ++depth > kMaxConfigNesting) return false;
    }
  }
  return true;
}

}  // namespace

namespace {

std::string ParseErrorText(const TiXmlDocument& doc) {
  char where[64];
  std::snprintf(where, sizeof where, " at line %d, column %d", doc.ErrorRow(), doc.ErrorCol());
  return std::string("the text does not parse: ") + doc.ErrorDesc() + where;
}

// A few rounds settle every text seen; one that keeps changing is refused.
constexpr int kSettleRounds = 4;

}  // namespace

bool ParseConfigText(const char* text, TiXmlDocument* doc, std::string* why) {
  doc->Clear();
  if (!text) return Refuse(why, "no text");
  const size_t length = strnlen(text, kMaxConfigTextBytes + 1);
  if (length > kMaxConfigTextBytes)
    return Refuse(why, "the text is longer than " + std::to_string(kMaxConfigTextBytes) + " bytes");
  if (!NestingWithinLimit(text))
    return Refuse(why,
                  "elements nest deeper than " + std::to_string(kMaxConfigNesting) + " levels");
  doc->Parse(text);
  if (doc->Error()) return Refuse(why, ParseErrorText(*doc));

  std::string printed = PrintConfigDocument(*doc);
  for (int round = 0; round < kSettleRounds; ++round) {
    // The printer writes a NUL inside a text or an attribute value as this
    // reference, and nowhere else.
    if (printed.find("&#x00;") != std::string::npos)
      return Refuse(why, "the text holds a character reference to NUL");
    doc->Clear();
    doc->Parse(printed.c_str());
    if (doc->Error()) return Refuse(why, "the text does not read back as itself once printed");
    std::string again = PrintConfigDocument(*doc);
    if (again == printed) return true;
    printed.swap(again);
  }
  doc->Clear();
  return Refuse(why, "the text does not read back as itself once printed");
}

const TiXmlElement* ConfigRoot(const TiXmlDocument& doc) { return doc.RootElement(); }

const TiXmlElement* FindConfigElement(const TiXmlDocument& doc, const char* name) {
  const TiXmlElement* root = doc.RootElement();
  return root ? root->FirstChildElement(name) : nullptr;
}

const char* ElementText(const TiXmlElement* element) {
  return element ? element->GetText() : nullptr;
}

bool HasAttribute(const TiXmlElement* element, const char* name) {
  return AttributeText(element, name) != nullptr;
}

const char* AttributeText(const TiXmlElement* element, const char* name) {
  return element ? element->Attribute(name) : nullptr;
}

int64_t ReadInt64Text(const char* text) {
  if (!text) return 0;
  // strtoll saturates on overflow and reads base 10 only, as "%lld" does.
  char* end = nullptr;
  long long value = std::strtoll(text, &end, 10);
  return end == text ? 0 : static_cast<int64_t>(value);
}

int32_t ReadIntText(const char* text) {
  int64_t value = ReadInt64Text(text);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t ReadIntAttribute(const TiXmlElement* element, const char* name) {
  return ReadIntText(AttributeText(element, name));
}

double ReadDecimalAttribute(const TiXmlElement* element, const char* name) {
  const char* text = AttributeText(element, name);
  return text ? std::strtod(text, nullptr) : 0.0;
}

void SetIntAttribute(TiXmlElement* element, const char* name, int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRId64, value);
  element->SetAttribute(name, text);
}

TiXmlElement* AddElement(TiXmlElement* parent, const char* name) {
  return static_cast<TiXmlElement*>(parent->LinkEndChild(new TiXmlElement(name)));
}

void AddNoAisrElement(TiXmlElement* root) {
  TiXmlElement* aisr = AddElement(root, "aisr");
  aisr->SetAttribute("model", "none");
  aisr->SetAttribute("hwa", "0");
  aisr->SetAttribute("hwa_engine", "0");
  aisr->SetAttribute("luid_low", "0");
  aisr->SetAttribute("luid_high", "0");
}

void SetElementText(TiXmlElement* element, const char* text) {
  element->LinkEndChild(new TiXmlText(text));
}
