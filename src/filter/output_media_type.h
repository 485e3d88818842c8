// The one output media type the configuration document describes.
#pragma once

#include <windows.h>

#include <strmif.h>

#include "tinyxml.h"

// Resets the type (freeing its format block) and fills it from the document:
// a VIDEOINFOHEADER2 of the configured size, frame rate, interlacing, aspect
// and colour description, with fixed-size samples. False, leaving the type
// reset and without a format block, when the root, "resolution" or
// "framerate" is missing, the frame-rate numerator is 0, the size is 0 or
// below or too large to address, the "colorspace" is unknown, or memory runs
// out.
bool BuildOutputMediaType(AM_MEDIA_TYPE* type, const TiXmlDocument& doc);
