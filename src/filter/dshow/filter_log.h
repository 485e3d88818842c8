// Error lines of the filter in the module's log: refused samples and formats
// that the host only sees as a failed call.
#pragma once

void FilterLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A warning line: something the filter takes, but not as the caller may mean.
void FilterWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
