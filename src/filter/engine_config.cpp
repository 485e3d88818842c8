/*
 * Translates a parsed configuration document into the output format, processing and option records
 * that the engine takes, and separately lists keyword values that fell back to automatic choice.
 * ConfigToEngineRecords clears the three records and passes them through the Read helpers, which
 * fill in what the document states and mostly leave the zeros where it says nothing. The order
 * matters: the size must be known before the colour space, whose default matrix depends on it, and
 * the AI stage must be set before the rotation stage is added. The conversion and the list of
 * notes share the keyword tables, so a keyword added to a table is recognised by both.
 */
#include "filter/engine_config.h"

#include <cstring>

#include "filter/config_document.h"

namespace {

struct KeywordCode {
  const char* keyword;
  int32_t code;
};

using KeywordCodes = std::initializer_list<KeywordCode>;

// The keywords of the attributes for which an absent or unknown value means
// automatic choice (code 0, or the matrix by size).
const KeywordCodes kResizeKernels = {{"bilinear", 1}, {"bicubic", 2}, {"lanczos", 3},
                                     {"spline36", 4}, {"superresolution", 1}};
// Unlike the other tables, a miss here does not give 0: ReadColorSpace passes a fallback of 1 or 2
// chosen from the picture size.
const KeywordCodes kMatrices = {{"bt601", 1}, {"bt709", 2}};
const KeywordCodes kDeinterlaceMethods = {{"weave", 1}, {"blend", 2}, {"bob", 3},
                                          {"motionadaptive", 4}, {"motioncompensated", 5}};
const KeywordCodes kRateConversions = {{"nearestneighbour", 1}, {"motioncompensated", 2},
                                       {"motioncompensated_hq", 3}};

// The code of a keyword in a short list; fallback for a null or unknown text.
int32_t CodeOf(const char* text, KeywordCodes codes, int32_t fallback) {
  if (!text) return fallback;
  // The comparison is exact and case-sensitive, so "Lanczos" does not match "lanczos" and gives
  // the fallback.
  for (const KeywordCode& entry : codes) {
    if (std::strcmp(entry.keyword, text) == 0) return entry.code;
  }
  return fallback;
}

// Null-tolerant comparison: a missing attribute or text equals no keyword, so callers can test
// optional values directly.
bool Equals(const char* text, const char* keyword) {
  return text && std::strcmp(text, keyword) == 0;
}

void ReadResolution(const TiXmlElement* resolution, VideoFormat* format,
                    ProcessingConfig* config) {
  format->width = ReadIntAttribute(resolution, "width");
  format->height = ReadIntAttribute(resolution, "height");
  const char* method = AttributeText(resolution, "resizemethod");
  // Super resolution must be caught before the table lookup. The table gives it code 1, the same
  // as "bilinear", so the lookup alone would leave superResolution at 0 and the two could not be
  // told apart. Its table entry still keeps the keyword out of the unknown-keyword notes.
  if (Equals(method, "superresolution")) {
    config->upscaleKernel = config->downscaleKernel = 1;
    config->superResolution = 1;
    return;
  }
  // One keyword sets both scaling directions: "lanczos" gives kernel 3 for enlarging and for
  // reducing, and a missing method gives 0 for both.
  int32_t kernel = CodeOf(method, kResizeKernels, 0);
  config->upscaleKernel = config->downscaleKernel = kernel;
}

void ReadAisr(const KeywordTables& tables, const TiXmlElement* aisr, ProcessingConfig* config) {
  // An unknown or missing model becomes 0, and ConfigToEngineRecords then leaves the AI stage flag
  // unset.
  if (!LookupKeyword(tables.aiModel, AttributeText(aisr, "model"), &config->aiModel))
    config->aiModel = 0;
  config->hwa = ReadIntAttribute(aisr, "hwa");
  config->hwaEngine = ReadIntAttribute(aisr, "hwa_engine");
  // The cast keeps the bit pattern, so an attribute read as -1 becomes 0xFFFFFFFF.
  config->luidLow = static_cast<uint32_t>(ReadIntAttribute(aisr, "luid_low"));
  config->luidHigh = ReadIntAttribute(aisr, "luid_high");
}

// Needs width and height already in the format. A missing element means YV12, but an element that
// is present with no text or an unknown text is refused.
bool ReadColorSpace(const TiXmlElement* colorspace, VideoFormat* format) {
  bool yuv = true;
  if (colorspace) {
    format->pixelCode = CodeOf(ElementText(colorspace),
                               {{"yv12", PIXEL_YV12}, {"nv12", PIXEL_NV12},
                                {"rgb32", PIXEL_RGB32}, {"argb32", PIXEL_ARGB32}},
                               0);
    if (format->pixelCode == 0) return false;
    yuv = format->pixelCode == PIXEL_YV12 || format->pixelCode == PIXEL_NV12;
  } else {
    format->pixelCode = PIXEL_YV12;
  }
  // RGB outputs keep matrix and fullRange at the zeros the caller put there.
  if (!yuv) return true;
  // Either dimension alone is enough for code 2 (BT.709): 1280x544 and 960x720 both get 2, while
  // 720x576 gets 1 (BT.601).
  int32_t bySize = (format->width >= 1280 || format->height >= 720) ? 2 : 1;
  format->matrix = CodeOf(AttributeText(colorspace, "matrixcoefficients"), kMatrices, bySize);
  // Any other range text, or none, means limited range.
  format->fullRange = Equals(AttributeText(colorspace, "lumarange"), "0_255") ? 1 : 0;
  return true;
}

// Stretch fills the output (0:0). Otherwise the configured pixel aspect and
// zoom apply; a document without a placement is read as standard placement,
// as the output media type and the settings record read it.
void ReadPlacement(const TiXmlDocument& doc, VideoFormat* format, ProcessingConfig* config) {
  format->parX = format->parY = 1;
  config->zoom = 0.0;
  const TiXmlElement* placement = FindConfigElement(doc, "frameplacement");
  const char* text = ElementText(placement);
  // Stretch returns before the aspect and the zoom are read, so a "pixelaspectratio" element or a
  // zoom level in the same document has no effect.
  if (Equals(text, "stretch")) {
    format->parX = format->parY = 0;
    return;
  }
  if (const TiXmlElement* aspect = FindConfigElement(doc, "pixelaspectratio")) {
    format->parX = ReadIntAttribute(aspect, "width");
    format->parY = ReadIntAttribute(aspect, "height");
  }
  // A placement element without text keeps zoom 0.0 even if it carries a zoom level.
  if (text) config->zoom = ReadDecimalAttribute(placement, "zoomlevel");
}

void ReadFrameStructure(const TiXmlElement* structure, VideoFormat* format,
                        ProcessingConfig* config) {
  const char* text = ElementText(structure);
  // Without a text, the field order and the deinterlacing method both stay 0, even when the
  // attributes are present.
  if (!text) return;
  // A missing or unknown dominance counts as bottom field first. A progressive structure leaves
  // fieldOrder at 0, but its deinterlacing method is still read below.
  if (Equals(text, "interlaced"))
    format->fieldOrder = Equals(AttributeText(structure, "dominance"), "topfieldfirst")
                             ? FIELD_TOP_FIRST
                             : FIELD_BOTTOM_FIRST;
  config->deintMethod =
      CodeOf(AttributeText(structure, "deinterlacemethod"), kDeinterlaceMethods, 0);
}

void ReadBorder(const TiXmlElement* border, ProcessingConfig* config) {
  if (!border) return;
  auto byte = [border](const char* name) {
    // Only the low eight bits are kept, so out-of-range values wrap instead of spilling into a
    // neighbouring channel: 300 becomes 44 and -1 becomes 255.
    return uint32_t(ReadIntAttribute(border, name)) & 0xFF;
  };
  // Packs alpha in the top byte, then red, green and blue: a=255, r=16, g=32, b=48 gives
  // 0xFF102030.
  config->borderColor = byte("a") << 24 | byte("r") << 16 | byte("g") << 8 | byte("b");
  // The separate flag tells a border whose colour is 0 from no border at all.
  config->borderOn = 1;
}

// Quarter turns clockwise for a rotation in degrees; 0 for anything else.
int32_t QuarterTurns(int32_t degrees, bool counterclockwise) {
  int32_t turns = degrees == 90 ? 1 : degrees == 180 ? 2 : degrees == 270 ? 3 : 0;
  // A counterclockwise 90 is (4 - 1) % 4 = 3 clockwise turns. The remainder keeps no rotation at 0
  // instead of 4.
  return counterclockwise ? (4 - turns) % 4 : turns;
}

}  // namespace

HRESULT ConfigToEngineRecords(const KeywordTables& tables, const TiXmlDocument& doc,
                              int32_t allocatorBuffers, int32_t inputMin, VideoFormat* format,
                              ProcessingConfig* config, EngineOptions* options) {
  // The helpers rely on these zeros for everything they skip, such as the field order of
  // progressive output, a missing rotation or an absent border.
  std::memset(format, 0, sizeof *format);
  std::memset(config, 0, sizeof *config);
  std::memset(options, 0, sizeof *options);
  if (!ConfigRoot(doc)) return E_FAIL;

  const TiXmlElement* resolution = FindConfigElement(doc, "resolution");
  if (!resolution) return E_FAIL;
  // Must run before ReadColorSpace, which chooses the default matrix from this size.
  ReadResolution(resolution, format, config);
  // The engine cannot make a picture of no size; validated text allows one.
  if (format->width <= 0 || format->height <= 0) return E_FAIL;

  const TiXmlElement* aisr = FindConfigElement(doc, "aisr");
  if (!aisr) return E_FAIL;
  ReadAisr(tables, aisr, config);

  if (!ReadColorSpace(FindConfigElement(doc, "colorspace"), format)) return E_FAIL;
  ReadPlacement(doc, format, config);
  format->startTime = ReadInt64Text(ElementText(FindConfigElement(doc, "starttime27mhz")));
  ReadFrameStructure(FindConfigElement(doc, "framestructure"), format, config);

  const TiXmlElement* framerate = FindConfigElement(doc, "framerate");
  if (!framerate) return E_FAIL;
  config->frameRateNum = ReadIntAttribute(framerate, "num");
  config->frameRateDen = ReadIntAttribute(framerate, "denom");
  config->frcMethod = CodeOf(AttributeText(framerate, "conversionmethod"), kRateConversions, 0);

  ReadBorder(FindConfigElement(doc, "bordercolor"), config);
  // "normal" is not in the list and gives 0, the same as a missing element.
  config->quality =
      CodeOf(ElementText(FindConfigElement(doc, "quality")), {{"low", 1}, {"high", 2}}, 0);

  options->reserved = -1;
  // Exceeding either limit gives 0. 4320x2304 still gets -1, but a portrait 2160x3840 gets 0
  // because of its height.
  options->threaded = (format->width > 4320 || format->height > 2304) ? 0 : -1;
  // This assigns the flags instead of adding to them, so it has to stay ahead of the rotation
  // step.
  if (config->aiModel != 0) options->stageFlags = ENGINE_STAGE_AISR;

  // A rotation adds its stage beside any AI stages rather than replacing them.
  const TiXmlElement* rotate = FindConfigElement(doc, "rotate");
  if (const char* degrees = ElementText(rotate)) {
    bool counterclockwise = Equals(AttributeText(rotate, "direction"), "counterclockwise");
    int32_t turns = QuarterTurns(ReadIntText(degrees), counterclockwise);
    // Angles other than 90, 180 and 270 come back as 0 turns and add no stage.
    if (turns != 0) {
      format->rotation = turns;
      options->stageFlags |= ENGINE_STAGE_ROTATION;
    }
  }

  // Too few upstream buffers for the engine to hold: the first conversion
  // runs synchronously and releases each upstream sample at once.
  int32_t spare = allocatorBuffers > 0 ? allocatorBuffers - 1 : 0;
  // One granted buffer is not counted as spare. With inputMin 3, four buffers leave 3 and the
  // first stage stays asynchronous, while three leave 2 and make it synchronous. Unknown allocator
  // properties count as no spare buffers.
  if (spare < inputMin) options->syncFirstStage = 1;
  return S_OK;
}

namespace {

// The text must not be null; NoteUnknown checks that first.
bool IsKeyword(const char* text, KeywordCodes codes) {
  for (const KeywordCode& entry : codes) {
    if (std::strcmp(entry.keyword, text) == 0) return true;
  }
  return false;
}

void NoteUnknown(const TiXmlElement* element, const char* attribute, KeywordCodes codes,
                 std::vector<std::string>* notes) {
  const char* value = AttributeText(element, attribute);
  // A missing attribute is a normal request for automatic choice, so only a value that is present
  // and unknown earns a note.
  if (!value || IsKeyword(value, codes)) return;
  notes->push_back(std::string("\"") + element->Value() + "\" " + attribute + " \"" + value +
                   "\" is not a known keyword; automatic choice is used");
}

}  // namespace

std::vector<std::string> UnknownKeywordsReadAsAutomatic(const TiXmlDocument& doc) {
  // Stays empty when every checked keyword is known. Missing elements are passed over here; the
  // conversion decides whether their absence is an error.
  std::vector<std::string> notes;
  if (const TiXmlElement* resolution = FindConfigElement(doc, "resolution"))
    NoteUnknown(resolution, "resizemethod", kResizeKernels, &notes);
  // The matrix is read only for the YUV outputs; no element means YV12.
  const TiXmlElement* colorspace = FindConfigElement(doc, "colorspace");
  const char* space = ElementText(colorspace);
  if (colorspace && space && (Equals(space, "yv12") || Equals(space, "nv12")))
    NoteUnknown(colorspace, "matrixcoefficients", kMatrices, &notes);
  if (const TiXmlElement* framerate = FindConfigElement(doc, "framerate"))
    NoteUnknown(framerate, "conversionmethod", kRateConversions, &notes);
  // The deinterlacing method is read only beside a frame structure text.
  const TiXmlElement* structure = FindConfigElement(doc, "framestructure");
  if (ElementText(structure))
    NoteUnknown(structure, "deinterlacemethod", kDeinterlaceMethods, &notes);
  return notes;
}
