// The automatic configuration the filter writes from its input media type
// until a host sets one.
#pragma once

#include <windows.h>

#include <cstdint>

#include <strmif.h>

#include "tinyxml.h"

struct FrameRate {
  int32_t num;
  int32_t denom;
};

// The frame rate of an average time per frame in 100 ns units: the common
// NTSC-family rates exactly, others in thousandths. A time of 0 or below is
// unknown and gives 25 frames per second; the numerator is never below 1.
FrameRate FrameRateFromAvgTime(int64_t avgTimePerFrame);

// Replaces the document by "resolution", "pixelaspectratio" (only when not
// square) and "framerate" taken from the type's video-info block, and an
// "aisr" without a model, so that the filter streams the input at its own
// size and rate. Any other block gives a size of 0 x 0 at 25 frames per
// second.
void DefaultXMLFromMediaType(TiXmlDocument* doc, const AM_MEDIA_TYPE* type);
