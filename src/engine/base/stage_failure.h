// A stage that gives up on a frame says why in the log, in words, beside the
// engine's code that the filter reports: which stage, the frame's size and
// format, and what the stage lacked.
#pragma once

#include <cstdint>

#include "engine/base/engine_context.h"

// Stores code as the engine's stage error. The first failure of a stream (no
// stage error pending yet) also writes one "[Error] " line:
//   "<stage> could not make a <w>x<h> <format> frame: <what> (<code>)"
// with the format of the frame the stage was making (the line leaves the
// frame out when there is none), and <what> saying what the code means
// unless `what` is given. A flush is no failure: KVPROC_E_FLUSHING is stored
// without a line, and 0 does nothing.
void Stage_Fail(KvprocEngine* engine, int32_t code, const wchar_t* stage, const VideoFormat* format,
                const wchar_t* what = nullptr);

// "the conversion from <format> failed", for the line's <what>; the text
// lives until the next call on the same thread.
const wchar_t* ConversionFailure(int32_t fromPixelCode);

// The name of a pixel code as the log shows it ("YV12", "RGB32", ...).
const wchar_t* PixelCodeName(int32_t code);
