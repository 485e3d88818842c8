// Error lines of the filter in the module's log: refused samples and formats
// that the host only sees as a failed call.
#pragma once

#include "records/kvproc_records.h"

void FilterLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// An error that can come once per sample: the same line again and again (a
// stream of bad samples) is written once, then as counts.
void FilterSampleLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A warning line: something the filter takes, but not as the caller may mean.
void FilterWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One line for a picture the engine cannot take, with the sizes and pixel
// aspects it takes: "<what> WxH, pixel aspect X:Y refused: the engine takes
// ...".
void LogRefusedPicture(const char* what, const VideoFormat& format);
