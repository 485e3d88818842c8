#include "filter/config_validate.h"

#include <cstring>

#include "filter/config_document.h"
#include "filter/frame_rate_limit.h"

namespace {

struct SeenElements {
  bool resolution = false;
  bool framerate = false;
};

bool HasText(const TiXmlElement* element) { return ElementText(element) != nullptr; }

bool HasAllAttributes(const TiXmlElement* element, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (!HasAttribute(element, name)) return false;
  }
  return true;
}

bool TextIsKeyword(const TiXmlElement* element, const KeywordTable& table) {
  const char* text = ElementText(element);
  return text && FindKeyByName(table, text) != table.end();
}

bool NonZeroPair(const TiXmlElement* element, const char* first, const char* second) {
  return ReadIntAttribute(element, first) != 0 && ReadIntAttribute(element, second) != 0;
}

bool ValidFrameStructure(const TiXmlElement* element) {
  const char* text = ElementText(element);
  if (!text) return false;
  if (std::strcmp(text, "progressive") == 0) return true;
  if (std::strcmp(text, "interlaced") != 0) return false;
  const char* dominance = AttributeText(element, "dominance");
  return dominance && (std::strcmp(dominance, "topfieldfirst") == 0 ||
                       std::strcmp(dominance, "bottomfieldfirst") == 0);
}

bool ValidRotation(const TiXmlElement* element) {
  const char* text = ElementText(element);
  if (!text) return false;
  int degrees = ReadIntText(text);
  return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270;
}

bool ValidElement(const KeywordTables& tables, const TiXmlElement* element, SeenElements* seen) {
  const char* name = element->Value();
  auto is = [name](const char* candidate) { return std::strcmp(name, candidate) == 0; };

  if (is("quality")) return TextIsKeyword(element, tables.quality);
  if (is("colorspace")) return TextIsKeyword(element, tables.colorSpace);
  if (is("frameplacement")) return TextIsKeyword(element, tables.placement);
  if (is("crop"))
    return !HasText(element) && HasAllAttributes(element, {"left", "top", "right", "bottom"});
  if (is("bordercolor"))
    return !HasText(element) && HasAllAttributes(element, {"r", "g", "b", "a"});
  if (is("resolution")) {
    seen->resolution = true;
    return !HasText(element) && NonZeroPair(element, "width", "height");
  }
  if (is("pixelaspectratio")) return !HasText(element) && NonZeroPair(element, "width", "height");
  if (is("framerate")) {
    seen->framerate = true;
    return !HasText(element) && NonZeroPair(element, "num", "denom") &&
           FrameRateFitsSampleTime(ReadIntAttribute(element, "num"),
                                   ReadIntAttribute(element, "denom"));
  }
  if (is("rotate")) return ValidRotation(element);
  if (is("starttime27mhz")) return HasText(element);
  if (is("framestructure")) return ValidFrameStructure(element);
  if (is("aisr"))
    return HasAllAttributes(element, {"model", "hwa", "hwa_engine", "luid_low", "luid_high"});
  return false;
}

}  // namespace

bool ValidateXMLConfig(const KeywordTables& tables, const char* text) {
  TiXmlDocument doc;
  if (!ParseConfigText(text, &doc)) return false;

  const TiXmlElement* root = ConfigRoot(doc);
  if (!root || std::strcmp(root->Value(), kConfigRootName) != 0) return false;
  if (!root->FirstChildElement()) return false;

  SeenElements seen;
  for (const TiXmlElement* child = root->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    if (!ValidElement(tables, child, &seen)) return false;
  }
  return seen.resolution && seen.framerate;
}
