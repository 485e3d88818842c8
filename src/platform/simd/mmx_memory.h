// Unaligned moves between memory and MMX registers, for kernels compiled with
// -mmmx. memcpy keeps them free of alignment and aliasing assumptions; the
// compiler turns each into a single movq or movd.
#pragma once
#include <mmintrin.h>
#include <stdint.h>
#include <string.h>

namespace kasimd {

inline __m64 Load64(const void* p) {
  __m64 v;
  memcpy(&v, p, 8);
  return v;
}
inline __m64 Load32(const void* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return _mm_cvtsi32_si64(v);
}
inline void Store64(void* p, __m64 v) { memcpy(p, &v, 8); }
inline void Store32(void* p, __m64 v) {
  const int32_t x = _mm_cvtsi64_si32(v);
  memcpy(p, &x, 4);
}
inline void Store16(void* p, __m64 v) {
  const uint16_t x = static_cast<uint16_t>(_mm_cvtsi64_si32(v));
  memcpy(p, &x, 2);
}

}  // namespace kasimd
