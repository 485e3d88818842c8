/*
 * Classifies video subtypes through fixed lists: which engine code a GUID has, how deep its RGB
 * pixels are, and whether a code is YUV. A GUID outside the code table is not accepted as input,
 * while the depth and YUV queries answer 0 or false for what they do not list. Nothing ties the
 * lists together, so a new subtype needs an entry in each one that applies.
 */
#include "filter/media_subtypes.h"

#include "records/kvproc_records.h"

using kafilter::MEDIASUBTYPE_HDYC;
using kafilter::MEDIASUBTYPE_I420;

namespace {

GUID SubtypeFromFourcc(DWORD fourcc) {
  // A FOURCC subtype is the code in the first field followed by this fixed tail. MAKEFOURCC puts
  // the first character in the lowest byte, so 'I420' becomes 0x30323449.
  return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

struct SubtypePixelCode {
  GUID subtype;
  int pixelCode;
};

// Copies the identifiers on first use, so that the start-up identifiers above
// are complete whichever translation unit asks first.
const SubtypePixelCode* SubtypePixelCodeTable(size_t* count) {
  static const SubtypePixelCode table[] = {
      {MEDIASUBTYPE_NV12, PIXEL_NV12},     {MEDIASUBTYPE_YV12, PIXEL_YV12},
      {MEDIASUBTYPE_IYUV, PIXEL_IYUV},     {MEDIASUBTYPE_I420, PIXEL_I420},
      {MEDIASUBTYPE_YUY2, PIXEL_YUY2},     {MEDIASUBTYPE_UYVY, PIXEL_UYVY},
      {MEDIASUBTYPE_HDYC, PIXEL_HDYC},     {MEDIASUBTYPE_RGB555, PIXEL_RGB555},
      {MEDIASUBTYPE_RGB565, PIXEL_RGB565}, {MEDIASUBTYPE_RGB1, PIXEL_RGB1},
      {MEDIASUBTYPE_RGB4, PIXEL_RGB4},     {MEDIASUBTYPE_RGB8, PIXEL_RGB8},
      {MEDIASUBTYPE_RGB24, PIXEL_RGB24},   {MEDIASUBTYPE_RGB32, PIXEL_RGB32},
      {MEDIASUBTYPE_ARGB32, PIXEL_ARGB32},
  };
  *count = sizeof table / sizeof table[0];
  return table;
}

}  // namespace

namespace kafilter {
// Both GUIDs are all zero until these initialisers have run. Taking their address earlier is fine;
// comparing or copying their value is not.
GUID MEDIASUBTYPE_I420 = SubtypeFromFourcc(MAKEFOURCC('I', '4', '2', '0'));
GUID MEDIASUBTYPE_HDYC = SubtypeFromFourcc(MAKEFOURCC('H', 'D', 'Y', 'C'));
}  // namespace kafilter

bool LookupSubtypePixelCode(const GUID& subtype, int* pixelCode) {
  size_t count = 0;
  const SubtypePixelCode* table = SubtypePixelCodeTable(&count);
  for (size_t i = 0; i < count; ++i) {
    if (IsEqualGUID(table[i].subtype, subtype)) {
      *pixelCode = table[i].pixelCode;
      return true;
    }
  }
  // On a miss *pixelCode is left untouched, so callers must test the result.
  return false;
}

int GetRgbBitCount(const GUID& subtype) {
  static const struct {
    // RGB555 counts as 16 because its pixels are stored in 16 bits, though 15 carry colour.
    const GUID* subtype;
    int bits;
  } kBitCounts[] = {
      {&MEDIASUBTYPE_RGB1, 1},    {&MEDIASUBTYPE_RGB4, 4},   {&MEDIASUBTYPE_RGB8, 8},
      {&MEDIASUBTYPE_RGB555, 16}, {&MEDIASUBTYPE_RGB565, 16}, {&MEDIASUBTYPE_RGB24, 24},
      {&MEDIASUBTYPE_RGB32, 32},  {&MEDIASUBTYPE_ARGB32, 32},
  };
  for (const auto& entry : kBitCounts) {
    if (IsEqualGUID(*entry.subtype, subtype)) return entry.bits;
  }
  return 0;
}

bool IsYuvPixelCode(int pixelCode) {
  switch (pixelCode) {
    case PIXEL_NV12: case PIXEL_YV12: case PIXEL_IYUV: case PIXEL_I420:
    case PIXEL_YUY2: case PIXEL_UYVY: case PIXEL_HDYC:
      return true;
    default:
      return false;
  }
}
