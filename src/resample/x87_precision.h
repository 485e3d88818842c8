// Runs a scope with the x87 precision control at 53 bits, so that double
// arithmetic rounds as IEEE double does instead of to 64-bit mantissas. The
// caller's precision is restored on exit. Only the precision bits change.
#pragma once
#include <float.h>

class ScopedDoublePrecision {
 public:
  ScopedDoublePrecision() : saved_(_controlfp(0, 0)) { _controlfp(_PC_53, _MCW_PC); }
  ~ScopedDoublePrecision() { _controlfp(saved_, _MCW_PC); }
  ScopedDoublePrecision(const ScopedDoublePrecision&) = delete;
  ScopedDoublePrecision& operator=(const ScopedDoublePrecision&) = delete;

 private:
  unsigned int saved_;
};
