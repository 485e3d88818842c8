// Runs one probe routine with a guard for its test instruction: an
// illegal-instruction fault at exactly `at` resumes at `end`, any other
// fault is left to whoever else handles it. One guarded run at a time.
#pragma once

namespace kaplat {

// False when the instruction at `at` faulted, or when no guard could be set
// up (then the probe is not run at all).
bool RunProbeGuarded(void (*probe)(void), const char* at, const char* end);

}  // namespace kaplat
