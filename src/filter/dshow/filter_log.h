// Error lines of the filter in the module's log: refused samples and formats
// that the host only sees as a failed call. The same line again and again (a
// stream of bad samples) is written once, then as counts.
#pragma once

void FilterLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
