/*
 * Checks a settings record against its limits and converts it to and from the configuration
 * document. The keyword tables translate the record's codes into document words in both
 * directions. Writing starts a new document and leaves out what does not apply to the chosen
 * settings. Reading works in place and returns no result: it stops at the first value it cannot
 * use, keeping what it has stored so far, and fields it does not reach hold what the caller put
 * there. Neither conversion calls the check, so a caller that needs valid settings must run it
 * separately.
 */
#include "filter/settings_convert.h"

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "records/format_limits.h"
#include "filter/config_document.h"
#include "filter/frame_rate_limit.h"
#include "filter/refusal.h"

// The record's layout is part of the interface.
static_assert(offsetof(VideoProcSettings, zoom) == 24, "interface record layout");
// A change to the record that moves one of these fields stops the build instead of silently
// shifting what users of the interface read.
static_assert(offsetof(VideoProcSettings, width) == 32, "interface record layout");
static_assert(offsetof(VideoProcSettings, borderColor) == 52, "interface record layout");
static_assert(offsetof(VideoProcSettings, startTime) == 72, "interface record layout");
static_assert(offsetof(VideoProcSettings, deintMethod) == 80, "interface record layout");
static_assert(offsetof(VideoProcSettings, hwaEngine) == 108, "interface record layout");

namespace {

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// Null text equals no keyword, so a missing element text or attribute can be passed in directly.
bool Equals(const char* text, const char* keyword) {
  return text && std::strcmp(text, keyword) == 0;
}

// YV12 and NV12 carry a matrix and a sample range; the RGB outputs do not.
bool IsYuvColorSpace(int code) { return code == 0 || code == 1; }

// A code without a keyword leaves the element empty, which the reading side treats as no value
// given.
void SetTextIfKeyword(TiXmlElement* element, const KeywordTable& table, int code) {
  if (const char* keyword = table.KeywordOf(code)) SetElementText(element, keyword);
}

void SetAttributeIfKeyword(TiXmlElement* element, const char* name, const KeywordTable& table,
                           int code) {
  if (const char* keyword = table.KeywordOf(code)) element->SetAttribute(name, keyword);
}

// The record counts clockwise quarter turns, so 3 becomes "270". A count outside 1 to 3 gives "0".
const char* RotationText(int32_t rotation) {
  switch (rotation) {
    case 1: return "90";
    case 2: return "180";
    case 3: return "270";
    default: return "0";
  }
}

}  // namespace

namespace {

// Checks one coded field; false with the reason when it is out of range.
bool FieldInRange(const char* name, int32_t value, int32_t low, int32_t high, std::string* why) {
  if (InRange(value, low, high)) return true;
  return Refuse(why, std::string(name) + " " + std::to_string(value) + " is not " +
                         std::to_string(low) + " to " + std::to_string(high));
}

}  // namespace

// The checks run in order and the first failure supplies the reason, so a record with several bad
// fields reports one. Rotation and the AI model are not judged here; SettingsToXML writes an
// unknown rotation as "0" and an unknown model as "none".
bool ValidateSettings(const VideoProcSettings* s, std::string* why) {
  if (!s) return Refuse(why, "no record");
  if (!FieldInRange("quality", s->quality, 0, 2, why)) return false;
  if (!FieldInRange("colorSpace", s->colorSpace, 0, 3, why)) return false;
  if (!FieldInRange("matrix", s->matrix, 0, 2, why)) return false;
  if (!FieldInRange("resizeMethod", s->resizeMethod, 0, 4, why)) return false;
  if (!FieldInRange("placement", s->placement, 0, 1, why)) return false;
  // Written so that a NaN zoom fails as well.
  if (!(s->zoom >= 0.0 && s->zoom <= 1.0))
    return Refuse(why, "zoom " + std::to_string(s->zoom) + " is not 0.0 to 1.0");
  if (!FormatSizeFits(s->width, s->height))
    return Refuse(why, "width x height " + SizeOutsideLimits(s->width, s->height));
  if (!FormatAspectFits(s->parX, s->parY))
    return Refuse(why, "parX:parY " + AspectOutsideLimits(s->parX, s->parY));
  if (!FieldInRange("frcMethod", s->frcMethod, 0, 3, why)) return false;
  // Zero terms are refused before the rate test, which therefore sees a real ratio.
  if (s->frameRateNum == 0 || s->frameRateDen == 0)
    return Refuse(why, "frameRateNum/frameRateDen " + std::to_string(s->frameRateNum) + "/" +
                           std::to_string(s->frameRateDen) + " has a zero term");
  // One frame per 100 ns is 10,000,000 frames per second.
  if (!FrameRateFitsSampleTime(s->frameRateNum, s->frameRateDen))
    return Refuse(why, "frameRateNum/frameRateDen " + std::to_string(s->frameRateNum) + "/" +
                           std::to_string(s->frameRateDen) +
                           " is faster than one frame per 100 ns");
  if (!FieldInRange("deintMethod", s->deintMethod, 0, 5, why)) return false;
  // 0 is progressive, 1 interlaced with the top field first, 2 interlaced with the bottom field
  // first.
  if (!FieldInRange("frameStructure", s->frameStructure, 0, 2, why)) return false;
  return true;
}

void SettingsToXML(const KeywordTables& tables, TiXmlDocument* doc, const VideoProcSettings* s) {
  TiXmlElement* root = StartConfigDocument(doc);

  SetTextIfKeyword(AddElement(root, "quality"), tables.quality, s->quality);

  TiXmlElement* colorspace = AddElement(root, "colorspace");
  SetTextIfKeyword(colorspace, tables.colorSpace, s->colorSpace);
  if (IsYuvColorSpace(s->colorSpace)) {
    SetAttributeIfKeyword(colorspace, "matrixcoefficients", tables.matrix, s->matrix);
    // The range is written in both cases, unlike the matrix, which appears only when its code has
    // a keyword.
    colorspace->SetAttribute("lumarange", s->fullRange ? "0_255" : "16_235");
  }

  TiXmlElement* resolution = AddElement(root, "resolution");
  SetIntAttribute(resolution, "width", static_cast<int32_t>(s->width));
  SetIntAttribute(resolution, "height", static_cast<int32_t>(s->height));
  SetAttributeIfKeyword(resolution, "resizemethod", tables.resizeMethod, s->resizeMethod);

  TiXmlElement* placement = AddElement(root, "frameplacement");
  SetTextIfKeyword(placement, tables.placement, s->placement);
  // Zoom belongs to placement 0 alone, and the reading side looks for it under the same condition.
  if (s->placement == 0) {
    char zoom[64];
    // "%f" gives six decimals, so 0.5 is written as "0.500000" and finer steps are rounded away.
    std::snprintf(zoom, sizeof zoom, "%f", s->zoom);
    placement->SetAttribute("zoomlevel", zoom);
  }

  TiXmlElement* aspect = AddElement(root, "pixelaspectratio");
  SetIntAttribute(aspect, "width", s->parX);
  SetIntAttribute(aspect, "height", s->parY);

  if (s->borderOn) {
    TiXmlElement* border = AddElement(root, "bordercolor");
    // The colour is packed as alpha, red, green, blue from the highest byte down: 0xFF102030 gives
    // a 255, r 16, g 32 and b 48. XMLToSettings packs it the same way, so the shifts must change
    // together.
    SetIntAttribute(border, "r", (s->borderColor >> 16) & 0xFF);
    SetIntAttribute(border, "g", (s->borderColor >> 8) & 0xFF);
    SetIntAttribute(border, "b", s->borderColor & 0xFF);
    SetIntAttribute(border, "a", (s->borderColor >> 24) & 0xFF);
  }

  TiXmlElement* framerate = AddElement(root, "framerate");
  SetIntAttribute(framerate, "num", s->frameRateNum);
  SetIntAttribute(framerate, "denom", s->frameRateDen);
  SetAttributeIfKeyword(framerate, "conversionmethod", tables.frcMethod, s->frcMethod);

  // The longest 64-bit value, the most negative one, takes 20 characters and a terminator, so it
  // fits.
  char start[24];
  std::snprintf(start, sizeof start, "%" PRId64, s->startTime);
  SetElementText(AddElement(root, "starttime27mhz"), start);

  TiXmlElement* structure = AddElement(root, "framestructure");
  SetElementText(structure, s->frameStructure == 0 ? "progressive" : "interlaced");
  // The record has one code for structure and field order, while the document splits it into text
  // and attribute. Progressive gets no dominance.
  if (s->frameStructure == 1) structure->SetAttribute("dominance", "topfieldfirst");
  if (s->frameStructure == 2) structure->SetAttribute("dominance", "bottomfieldfirst");
  SetAttributeIfKeyword(structure, "deinterlacemethod", tables.deintMethod, s->deintMethod);

  if (s->rotation != 0) {
    TiXmlElement* rotate = AddElement(root, "rotate");
    // The record has no direction of its own, so a counterclockwise quarter turn is expressed as
    // three clockwise ones.
    rotate->SetAttribute("direction", "clockwise");
    SetElementText(rotate, RotationText(s->rotation));
  }

  TiXmlElement* aisr = AddElement(root, "aisr");
  const char* model = tables.aiModel.KeywordOf(s->aiModel);
  // The attribute is always present; a code without a keyword falls back to "none".
  aisr->SetAttribute("model", model ? model : "none");
  SetIntAttribute(aisr, "hwa", s->hwa);
  SetIntAttribute(aisr, "hwa_engine", s->hwaEngine);
  SetIntAttribute(aisr, "luid_low", s->luidLow);
  SetIntAttribute(aisr, "luid_high", s->luidHigh);
}

namespace {

// Each step returns false where the conversion stops.
bool ReadColorSpace(const KeywordTables& tables, const TiXmlElement* element,
                    VideoProcSettings* out) {
  const char* text = ElementText(element);
  // Without text the element counts as not given: its attributes are skipped and the conversion
  // goes on.
  if (!text) return true;
  if (!LookupKeyword(tables.colorSpace, text, &out->colorSpace)) return false;
  // For RGB the matrix and range attributes are not even looked at, so a wrong keyword there does
  // not stop the conversion.
  if (!IsYuvColorSpace(out->colorSpace)) return true;
  if (const char* matrix = AttributeText(element, "matrixcoefficients")) {
    if (!LookupKeyword(tables.matrix, matrix, &out->matrix)) return false;
  }
  if (const char* range = AttributeText(element, "lumarange")) {
    // A missing range changes nothing, but one that is neither of the two known words stops the
    // conversion. "16_235" leaves fullRange at the caller's value.
    if (Equals(range, "0_255")) {
      out->fullRange = 1;
    } else if (!Equals(range, "16_235")) {
      return false;
    }
  }
  return true;
}

bool ReadFrameStructure(const KeywordTables& tables, const TiXmlElement* element,
                        VideoProcSettings* out) {
  const char* text = ElementText(element);
  if (!text) return true;
  // Interlaced needs a field order, because the record has no code for interlaced alone; without
  // one the conversion stops. "progressive" stores nothing and leaves frameStructure as it was.
  if (Equals(text, "interlaced")) {
    const char* dominance = AttributeText(element, "dominance");
    if (Equals(dominance, "topfieldfirst")) {
      out->frameStructure = 1;
    } else if (Equals(dominance, "bottomfieldfirst")) {
      out->frameStructure = 2;
    } else {
      return false;
    }
  } else if (!Equals(text, "progressive")) {
    return false;
  }
  if (const char* method = AttributeText(element, "deinterlacemethod")) {
    if (!LookupKeyword(tables.deintMethod, method, &out->deintMethod)) return false;
  }
  return true;
}

}  // namespace

// Elements are found by name, so their order in the document does not matter. The order of the
// steps here does, as it decides which fields are already set when a bad value ends the
// conversion.
void XMLToSettings(const KeywordTables& tables, const TiXmlDocument& doc, VideoProcSettings* out) {
  const TiXmlElement* root = ConfigRoot(doc);
  if (!root || !Equals(root->Value(), kConfigRootName)) return;
  auto element = [root](const char* name) { return root->FirstChildElement(name); };

  if (const char* quality = ElementText(element("quality"))) {
    // An unknown keyword ends the conversion, while a missing element is passed over.
    if (!LookupKeyword(tables.quality, quality, &out->quality)) return;
  }

  if (!ReadColorSpace(tables, element("colorspace"), out)) return;

  const TiXmlElement* resolution = element("resolution");
  // The resolution is required: without it, placement, frame rate and all later fields keep the
  // caller's values.
  if (!resolution) return;
  out->width = static_cast<uint32_t>(ReadIntAttribute(resolution, "width"));
  out->height = static_cast<uint32_t>(ReadIntAttribute(resolution, "height"));
  // The zero is already stored at this point, so the caller can tell from the size that the
  // conversion ended early.
  if (out->width == 0 || out->height == 0) return;
  // "spline36" has no code in the record and reads as automatic.
  LookupKeyword(tables.resizeMethod, AttributeText(resolution, "resizemethod"),
                &out->resizeMethod);

  const TiXmlElement* placement = element("frameplacement");
  if (const char* text = ElementText(placement)) {
    if (!LookupKeyword(tables.placement, text, &out->placement)) return;
    if (out->placement == 0) out->zoom = ReadDecimalAttribute(placement, "zoomlevel");
  }

  // The aspect ratio is reset even when the document does not mention it, unlike most fields. An
  // element that gives only width="4" yields 4:1.
  out->parX = 1;
  out->parY = 1;
  if (const TiXmlElement* aspect = element("pixelaspectratio")) {
    if (HasAttribute(aspect, "width")) out->parX = ReadIntAttribute(aspect, "width");
    if (HasAttribute(aspect, "height")) out->parY = ReadIntAttribute(aspect, "height");
    if (out->parX == 0 || out->parY == 0) return;
  }

  const TiXmlElement* border = element("bordercolor");
  // All four components are required; with one missing, the border fields stay as they were.
  // border may be null here, so HasAttribute has to accept that.
  if (HasAttribute(border, "r") && HasAttribute(border, "g") && HasAttribute(border, "b") &&
      HasAttribute(border, "a")) {
    out->borderOn = 1;
    // The mask keeps each component inside its own byte: 300 becomes 44 and -1 becomes 255 instead
    // of spilling into its neighbours.
    out->borderColor = (uint32_t(ReadIntAttribute(border, "a")) & 0xFF) << 24 |
                       (uint32_t(ReadIntAttribute(border, "r")) & 0xFF) << 16 |
                       (uint32_t(ReadIntAttribute(border, "g")) & 0xFF) << 8 |
                       (uint32_t(ReadIntAttribute(border, "b")) & 0xFF);
  }

  const TiXmlElement* framerate = element("framerate");
  // The frame rate is required like the resolution; without it the start time, field structure and
  // AI settings are not read.
  if (!framerate) return;
  out->frameRateNum = ReadIntAttribute(framerate, "num");
  out->frameRateDen = ReadIntAttribute(framerate, "denom");
  if (out->frameRateNum == 0 || out->frameRateDen == 0) return;
  // The lookup's result is ignored, so an unknown or missing method does not end the conversion as
  // an unknown deinterlacing method does.
  LookupKeyword(tables.frcMethod, AttributeText(framerate, "conversionmethod"), &out->frcMethod);

  if (const char* start = ElementText(element("starttime27mhz"))) {
    out->startTime = ReadInt64Text(start);
  }

  if (!ReadFrameStructure(tables, element("framestructure"), out)) return;

  if (const TiXmlElement* aisr = element("aisr")) {
    // An unknown model does not stop the reading either, and the numbers after it are still taken.
    LookupKeyword(tables.aiModel, AttributeText(aisr, "model"), &out->aiModel);
    out->hwa = ReadIntAttribute(aisr, "hwa");
    out->hwaEngine = ReadIntAttribute(aisr, "hwa_engine");
    out->luidLow = ReadIntAttribute(aisr, "luid_low");
    out->luidHigh = ReadIntAttribute(aisr, "luid_high");
  }
}
