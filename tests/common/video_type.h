// Video media types for the tests' sources and sinks.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/dshow/streams.h"

namespace katest {

// A video type with a VIDEOINFOHEADER (or VIDEOINFOHEADER2 when vih2 is set)
// for a w x h picture of the subtype, with the given interlace flags and
// palette entries.
CMediaType VideoType(const GUID& subtype, LONG width = 16, LONG height = 16, WORD bits = 16,
                     bool vih2 = false, DWORD interlaceFlags = 0,
                     const std::vector<DWORD>& palette = {});

}  // namespace katest
