/*
 * Builds the output media type from the configuration document. BuildOutputMediaType empties the
 * caller's type first, checks size, frame rate and colour space, fills a VIDEOINFOHEADER2 on the
 * stack, and attaches a heap copy as its last step. Refusals all return before that step, so a
 * failed call leaves the type reset. Subtype, planes, depth and compression are taken from one
 * table row and therefore agree with each other.
 */
#include "filter/output_media_type.h"

#include <cstring>

#include <dvdmedia.h>
#include <uuids.h>

#include "filter/ratio_conversion.h"
#include "filter/config_document.h"
#include "filter/picture_planes.h"
#include "filter/video_info.h"

namespace {

struct OutputFormat {
  const char* keyword;
  const GUID* subtype;
  WORD planes;
  WORD bitCount;
  DWORD compression;
  bool colourInfo;
};

// The first row is also the default, so the order matters. The two RGB rows differ in keyword and
// subtype alone; their bitmap headers come out the same.
const OutputFormat kOutputFormats[] = {
    {"yv12", &MEDIASUBTYPE_YV12, 3, 12, MAKEFOURCC('Y', 'V', '1', '2'), true},
    {"nv12", &MEDIASUBTYPE_NV12, 2, 12, MAKEFOURCC('N', 'V', '1', '2'), true},
    {"rgb32", &MEDIASUBTYPE_RGB32, 1, 32, BI_RGB, false},
    {"argb32", &MEDIASUBTYPE_ARGB32, 1, 32, BI_RGB, false},
};

// No "colorspace" element means YV12; an element without a known keyword
// (or without text) matches nothing.
const OutputFormat* FindOutputFormat(const TiXmlElement* colorspace) {
  if (!colorspace) return &kOutputFormats[0];
  const char* text = ElementText(colorspace);
  if (!text) return nullptr;
  // The comparison is exact and case-sensitive: "NV12" in capitals matches no row.
  for (const OutputFormat& format : kOutputFormats) {
    if (std::strcmp(format.keyword, text) == 0) return &format;
  }
  return nullptr;
}

bool AttributeIs(const TiXmlElement* element, const char* name, const char* value) {
  const char* text = AttributeText(element, name);
  return text && std::strcmp(text, value) == 0;
}

// dwControlFlags with the colour information in the DXVA_ExtendedFormat
// layout: transfer matrix in bits 15-17 (1 BT.709, 2 BT.601), nominal range
// in bits 12-14 (1 0-255, 2 16-235).
DWORD ColourControlFlags(const TiXmlElement* colorspace, int32_t width, int32_t height) {
  // The element may be null here, as YV12 is chosen without one, so AttributeText has to accept
  // that. These codes run opposite to VideoFormat's matrix, where 1 is BT.601 and 2 is BT.709.
  DWORD matrix;
  if (AttributeIs(colorspace, "matrixcoefficients", "bt601")) {
    matrix = 2;
  } else if (AttributeIs(colorspace, "matrixcoefficients", "bt709")) {
    matrix = 1;
  } else {
    // The size rule matches the one for the input: 720x576 gives BT.601, while a width of 1280 or
    // a height of 720 is enough for BT.709.
    matrix = (width < 1280 && height < 720) ? 2 : 1;
  }
  DWORD range = AttributeIs(colorspace, "lumarange", "0_255") ? 1 : 2;
  // For 720x576 without attributes this is 2 << 15 plus 2 << 12, or 0x12000, beside the two flags.
  return AMCONTROL_USED | AMCONTROL_COLORINFO_PRESENT | matrix << 15 | range << 12;
}

// Frees what the type holds, so its pointers must be valid or null on entry; an uninitialised
// structure must not be passed.
void ResetMediaType(AM_MEDIA_TYPE* type) {
  if (type->pbFormat) CoTaskMemFree(type->pbFormat);
  if (type->pUnk) type->pUnk->Release();
  std::memset(type, 0, sizeof *type);
  type->majortype = MEDIATYPE_Video;
  type->bTemporalCompression = FALSE;
}

}  // namespace

bool BuildOutputMediaType(AM_MEDIA_TYPE* type, const TiXmlDocument& doc) {
  if (!type) return false;
  ResetMediaType(type);

  const TiXmlElement* resolution = FindConfigElement(doc, "resolution");
  const TiXmlElement* framerate = FindConfigElement(doc, "framerate");
  if (!resolution || !framerate) return false;

  int32_t width = ReadIntAttribute(resolution, "width");
  int32_t height = ReadIntAttribute(resolution, "height");
  // Kept in 64 bits for the frame period below: 1001 * 10000000 is already beyond 32 bits.
  int64_t num = ReadIntAttribute(framerate, "num");
  int64_t denom = ReadIntAttribute(framerate, "denom");
  if (num == 0) return false;

  const TiXmlElement* colorspace = FindConfigElement(doc, "colorspace");
  const OutputFormat* format = FindOutputFormat(colorspace);
  if (!format || !PictureSizeFits(width, height, format->bitCount)) return false;

  VIDEOINFOHEADER2 vih2;
  std::memset(&vih2, 0, sizeof vih2);
  vih2.rcSource = vih2.rcTarget = RECT{0, 0, width, height};
  // The period in 100 ns units, rounded toward zero: 30000/1001 gives 333666. The test for a zero
  // numerator above keeps this division defined.
  vih2.AvgTimePerFrame = denom * 10000000 / num;

  const TiXmlElement* structure = FindConfigElement(doc, "framestructure");
  const char* structureText = ElementText(structure);
  // Other text, or no element, leaves the flags 0, which means progressive.
  if (structureText && std::strcmp(structureText, "interlaced") == 0)
    vih2.dwInterlaceFlags = AMINTERLACE_IsInterlaced | AMINTERLACE_DisplayModeBobOrWeave;

  // Without the element the pixels are square.
  uint32_t pixelX = 1, pixelY = 1;
  if (const TiXmlElement* aspect = FindConfigElement(doc, "pixelaspectratio")) {
    pixelX = static_cast<uint32_t>(ReadIntAttribute(aspect, "width"));
    pixelY = static_cast<uint32_t>(ReadIntAttribute(aspect, "height"));
  }
  uint32_t pictureX = 0, pictureY = 0;
  PixelToPictureAspect(width, height, pixelX, pixelY, &pictureX, &pictureY);
  vih2.dwPictAspectRatioX = pictureX;
  vih2.dwPictAspectRatioY = pictureY;

  if (format->colourInfo) vih2.dwControlFlags = ColourControlFlags(colorspace, width, height);

  BITMAPINFOHEADER& bmi = vih2.bmiHeader;
  bmi.biSize = sizeof(BITMAPINFOHEADER);
  bmi.biWidth = width;
  // A positive height means bottom-up rows for the RGB formats.
  bmi.biHeight = height;
  bmi.biPlanes = format->planes;
  bmi.biBitCount = format->bitCount;
  bmi.biCompression = format->compression;
  // The bytes the picture takes in a sample, as it is laid out there.
  bmi.biSizeImage = static_cast<DWORD>(
      format->planes > 1 ? Yuv420PictureBytes(width, height)
                         : uint64_t(height) * format->bitCount * uint64_t(width) / 8);

  // Has to come from the COM allocator, because ResetMediaType and whoever later owns the type
  // release it with CoTaskMemFree.
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(sizeof vih2));
  if (!block) return false;
  std::memcpy(block, &vih2, sizeof vih2);
  type->subtype = *format->subtype;
  type->formattype = FORMAT_VideoInfo2;
  type->cbFormat = sizeof vih2;
  type->pbFormat = block;
  // 1920x1080 in rgb32 gives 8294400 bytes.
  type->lSampleSize = bmi.biSizeImage;
  type->bFixedSizeSamples = bmi.biSizeImage != 0;
  return true;
}
