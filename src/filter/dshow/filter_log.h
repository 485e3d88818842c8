// Error lines of the filter, for the debugger's output window (and Wine's
// debug channel): refused samples and formats that the host only sees as a
// failed call.
#pragma once

void FilterLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
