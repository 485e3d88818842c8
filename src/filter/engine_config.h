// The configuration document as the engine's output VideoFormat,
// ProcessingConfig and EngineOptions: the only place where document keywords
// become engine codes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "records/kvproc_records.h"
#include "filter/config_keywords.h"
#include "tinyxml.h"

// allocatorBuffers is the count the upstream allocator granted (0 when its
// properties could not be had); inputMin is the engine's fewest input
// buffers. E_FAIL when the document lacks its root, "resolution", "aisr" or
// "framerate", when "colorspace" names no output format (or has no text), or
// when the configured size is 0 or below; the records are then unspecified.
HRESULT ConfigToEngineRecords(const KeywordTables& tables, const TiXmlDocument& doc,
                              int32_t allocatorBuffers, int32_t inputMin, VideoFormat* format,
                              ProcessingConfig* config, EngineOptions* options);

// One line for each keyword attribute whose value is not a keyword the start
// of streaming knows, so that it is read as automatic choice: "resizemethod",
// "matrixcoefficients" (YUV outputs), "conversionmethod" and
// "deinterlacemethod" (beside a frame structure). Each line names the
// element, the attribute and the value.
std::vector<std::string> UnknownKeywordsReadAsAutomatic(const TiXmlDocument& doc);
