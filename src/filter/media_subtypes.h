// The video subtypes the filter accepts, their pixel codes and RGB depths.
#pragma once

#include <windows.h>

#include <strmif.h>
#include <uuids.h>

// The two subtypes the system headers lack, built from their FOURCC codes
// among the module's static initialisers. They live in a namespace because
// the system's strmiids library defines an I420 constant of its own that no
// header declares.
namespace kafilter {
extern GUID MEDIASUBTYPE_I420;
extern GUID MEDIASUBTYPE_HDYC;
}  // namespace kafilter

// The pixel code of an accepted input subtype; false for any other subtype.
bool LookupSubtypePixelCode(const GUID& subtype, int* pixelCode);

// Bits per pixel of the RGB and palette subtypes; 0 for any other subtype.
int GetRgbBitCount(const GUID& subtype);

// True for the pixel codes of the YUV subtypes (NV12, YV12, IYUV, I420, YUY2,
// UYVY, HDYC), which carry a colour matrix and a sample range.
bool IsYuvPixelCode(int pixelCode);
