// The input media type as the engine's input VideoFormat.
#pragma once

#include <windows.h>

#include <cstdint>

#include <strmif.h>

#include "records/kvproc_records.h"
#include "tinyxml.h"

// Fills out from the input type and the document's "crop" element, with the
// offsets (pixels, lines) by which the input plane pointers move. E_POINTER
// for a null out or type; E_FAIL for a subtype the filter does not accept, a
// format block other than a complete VIDEOINFOHEADER(2), or a picture of no
// size or too large to address. The palette, when there is one, points into
// the type's format block.
HRESULT BuildInputFormat(VideoFormat* out, const AM_MEDIA_TYPE* type, const TiXmlDocument* doc,
                         int32_t* cropX, int32_t* cropY);
