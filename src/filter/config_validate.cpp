/*
 * Checks a configuration document element by element and stops at the first breach.
 * ValidateConfigDocument walks the root's children in document order and hands each to
 * ValidElement, which picks a rule by element name. The rules pass their result up as a string,
 * where empty means accepted, and a non-empty one ends the walk as the refusal's reason. A small
 * record of elements met lives through the walk and is tested after it, since the required ones
 * may stand anywhere.
 */
#include "filter/config_validate.h"

#include <cstring>

#include "records/format_limits.h"
#include "filter/config_document.h"
#include "filter/frame_rate_limit.h"
#include "filter/refusal.h"

namespace {

// A flag is set when the name matches, before the element's rule runs. That is enough, because a
// failing rule ends the walk before the flags are read.
struct SeenElements {
  bool resolution = false;
  bool framerate = false;
};

// The verdict on one element: empty when it passes, else why it does not.
using Verdict = std::string;

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

Verdict Fails(const TiXmlElement* element, const std::string& reason) {
  return Quoted(element->Value()) + ": " + reason;
}

Verdict NoText(const TiXmlElement* element) {
  return ElementText(element) ? Fails(element, "holds a text where none belongs") : Verdict();
}

Verdict NeedsText(const TiXmlElement* element) {
  return ElementText(element) ? Verdict() : Fails(element, "has no text");
}

// Tests presence only and reports the first missing name in list order. Values are not read, so a
// zero such as left="0" passes, unlike in NumberPair.
Verdict HasAllAttributes(const TiXmlElement* element, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (!HasAttribute(element, name)) return Fails(element, "has no " + Quoted(name));
  }
  return Verdict();
}

Verdict TextIsKeyword(const TiXmlElement* element, const KeywordTable& table) {
  const char* text = ElementText(element);
  // Must precede the lookup: a null text would also end up at table.end(), and Quoted cannot build
  // a string from null.
  if (!text) return Fails(element, "has no text");
  if (FindKeyByName(table, text) == table.end())
    return Fails(element, Quoted(text) + " is not one of its keywords");
  return Verdict();
}

// No text, and both attributes read as non-zero integers, stored in *a and *b.
Verdict NumberPair(const TiXmlElement* element, const char* first, const char* second,
                   int32_t* a = nullptr, int32_t* b = nullptr) {
  Verdict v = NoText(element);
  if (!v.empty()) return v;
  int32_t values[2];
  const char* names[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    values[i] = ReadIntAttribute(element, names[i]);
    // ReadIntAttribute returns 0 for an absent attribute, one without digits and a literal zero,
    // so one test covers the three. Negative values get through; range is left to the caller.
    if (values[i] == 0)
      return Fails(element, Quoted(names[i]) + " is missing, zero or not a number");
  }
  // Written only once both values have passed, so after a failure the caller's variables keep what
  // they held.
  if (a) *a = values[0];
  if (b) *b = values[1];
  return Verdict();
}

Verdict ValidResolution(const TiXmlElement* element) {
  int32_t width = 0, height = 0;
  Verdict v = NumberPair(element, "width", "height", &width, &height);
  // Returns v for two outcomes: non-empty when the pair was unreadable, empty when the size fits.
  // 640 x 480 leaves v empty and fits, so the empty verdict accepts it.
  if (!v.empty() || FormatSizeFits(width, height)) return v;
  return Fails(element, SizeOutsideLimits(width, height));
}

Verdict ValidAspect(const TiXmlElement* element) {
  int32_t x = 0, y = 0;
  Verdict v = NumberPair(element, "width", "height", &x, &y);
  if (!v.empty() || FormatAspectFits(x, y)) return v;
  return Fails(element, AspectOutsideLimits(x, y));
}

Verdict ValidFrameStructure(const TiXmlElement* element) {
  const char* text = ElementText(element);
  if (!text) return Fails(element, "has no text");
  if (std::strcmp(text, "progressive") == 0) return Verdict();
  if (std::strcmp(text, "interlaced") != 0)
    return Fails(element, Quoted(text) + " is neither \"progressive\" nor \"interlaced\"");
  // Reached for "interlaced" only; a "progressive" element has already passed, whatever its
  // dominance says.
  const char* dominance = AttributeText(element, "dominance");
  if (dominance && (std::strcmp(dominance, "topfieldfirst") == 0 ||
                    std::strcmp(dominance, "bottomfieldfirst") == 0))
    return Verdict();
  return Fails(element,
               "\"interlaced\" needs \"dominance\" \"topfieldfirst\" or \"bottomfieldfirst\"");
}

Verdict ValidRotation(const TiXmlElement* element) {
  const char* text = ElementText(element);
  if (!text) return Fails(element, "has no text");
  int degrees = ReadIntText(text);
  // Angles are compared as read, without wrapping: 270 passes, while -90 and 450 are refused.
  if (degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270) return Verdict();
  return Fails(element, Quoted(text) + " is not 0, 90, 180 or 270 degrees");
}

// Names match byte for byte, so "Crop" is unknown. A new element needs a branch here, or a
// document containing it is refused whole.
Verdict ValidElement(const KeywordTables& tables, const TiXmlElement* element, SeenElements* seen) {
  const char* name = element->Value();
  auto is = [name](const char* candidate) { return std::strcmp(name, candidate) == 0; };
  // Both arguments are evaluated before the call, so neither check may rely on the other having
  // passed; the first failure wins.
  auto both = [](Verdict first, const Verdict& second) {
    return first.empty() ? second : first;
  };

  if (is("quality")) return TextIsKeyword(element, tables.quality);
  if (is("colorspace")) return TextIsKeyword(element, tables.colorSpace);
  if (is("frameplacement")) return TextIsKeyword(element, tables.placement);
  if (is("crop"))
    return both(NoText(element), HasAllAttributes(element, {"left", "top", "right", "bottom"}));
  if (is("bordercolor"))
    return both(NoText(element), HasAllAttributes(element, {"r", "g", "b", "a"}));
  if (is("resolution")) {
    seen->resolution = true;
    return ValidResolution(element);
  }
  if (is("pixelaspectratio")) return ValidAspect(element);
  if (is("framerate")) {
    seen->framerate = true;
    int32_t num = 0, den = 0;
    Verdict v = NumberPair(element, "num", "denom", &num, &den);
    // The frame duration must not fall below one 100 ns unit: 30000/1000 gives about 333333 units
    // per frame, while 20000000/1 would give half a unit.
    if (!v.empty() || FrameRateFitsSampleTime(num, den)) return v;
    return Fails(element, std::to_string(num) + "/" + std::to_string(den) +
                              " frames per second is faster than one frame per 100 ns");
  }
  if (is("rotate")) return ValidRotation(element);
  if (is("starttime27mhz")) return NeedsText(element);
  if (is("framestructure")) return ValidFrameStructure(element);
  if (is("aisr"))
    return HasAllAttributes(element, {"model", "hwa", "hwa_engine", "luid_low", "luid_high"});
  return "unknown element " + Quoted(name);
}

}  // namespace

bool ValidateXMLConfig(const KeywordTables& tables, const char* text, std::string* why) {
  TiXmlDocument doc;
  // The && keeps the rules from running on a document that failed to parse, and leaves the
  // parser's reason in *why.
  return ParseConfigText(text, &doc, why) && ValidateConfigDocument(tables, doc, why);
}

bool ValidateConfigDocument(const KeywordTables& tables, const TiXmlDocument& doc,
                            std::string* why) {
  const TiXmlElement* root = ConfigRoot(doc);
  if (!root) return Refuse(why, "the text has no root element");
  if (std::strcmp(root->Value(), kConfigRootName) != 0)
    return Refuse(why, "the root element is " + Quoted(root->Value()) + ", not \"configuration\"");
  if (!root->FirstChildElement()) return Refuse(why, "\"configuration\" has no elements");

  SeenElements seen;
  for (const TiXmlElement* child = root->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    const Verdict verdict = ValidElement(tables, child, &seen);
    if (!verdict.empty()) return Refuse(why, verdict);
  }
  if (!seen.resolution) return Refuse(why, "\"resolution\" is missing");
  if (!seen.framerate) return Refuse(why, "\"framerate\" is missing");
  return true;
}
