// Scoped IEEE double rounding on the x87 unit.
//
// 32-bit x86 code computes in 80-bit x87 registers, so a result can differ in
// its last bits from the same formula in IEEE double. Where printed values or
// exact decisions depend on it (coefficient tables, size rules), set the
// precision control to 53 bits for the computation and restore the caller's.
#pragma once
#include <float.h>

namespace kaplat {

#ifdef _WIN32
class ScopedDoublePrecision {
 public:
  ScopedDoublePrecision() : saved_(_controlfp(0, 0)) { _controlfp(_PC_53, _MCW_PC); }
  ~ScopedDoublePrecision() { _controlfp(saved_, _MCW_PC); }
  ScopedDoublePrecision(const ScopedDoublePrecision&) = delete;
  ScopedDoublePrecision& operator=(const ScopedDoublePrecision&) = delete;

 private:
  unsigned int saved_;
};
#else
// The x86-64 host build computes doubles in SSE registers: already IEEE.
class ScopedDoublePrecision {
 public:
  ScopedDoublePrecision() = default;
  ScopedDoublePrecision(const ScopedDoublePrecision&) = delete;
  ScopedDoublePrecision& operator=(const ScopedDoublePrecision&) = delete;
};
#endif

}  // namespace kaplat
