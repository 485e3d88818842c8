// The library's aligned allocator. The header below the returned pointer keeps
// the raw pointer (for free) and the sizes, so a block can be inspected and
// released without any side table.
#include <stdint.h>
#include <stdlib.h>

#include "deinterlace/kdeint.h"

extern "C" void* Kdeint_AlignedMalloc(int32_t size, uint32_t alignment) {
  if (size <= 0) return nullptr;
  uint32_t a = alignment ? alignment - 1 : 0;
  if (a > 8192) a = 8192;
  uint32_t k = 0;
  while (a != 0) {
    ++k;
    a >>= 1;
  }
  const uint32_t align = 1u << k;
  // size < 2^31 and align <= 2^14, so the sum fits the 32-bit size_t.
  const size_t total = static_cast<size_t>(size) + 15 + align;
  uint8_t* raw = static_cast<uint8_t*>(malloc(total));
  if (!raw) return nullptr;
  const uintptr_t base = reinterpret_cast<uintptr_t>(raw) + 16;
  uint8_t* p = reinterpret_cast<uint8_t*>(base + ((align - 1) & (0u - base)));
  uint32_t* header = reinterpret_cast<uint32_t*>(p) - 4;
  header[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(raw));
  header[1] = static_cast<uint32_t>(total);
  header[2] = static_cast<uint32_t>(size);
  header[3] = k;
  return p;
}

extern "C" void Kdeint_AlignedFree(void* p) {
  if (!p) return;
  const uint32_t* header = static_cast<const uint32_t*>(p) - 4;
  free(reinterpret_cast<void*>(static_cast<uintptr_t>(header[0])));
}
