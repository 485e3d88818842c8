// The library's aligned allocator: alignments round up to a power of two,
// at most 16384.
#include <stdint.h>

#include "deinterlace/kdeint.h"
#include "platform/memory/aligned_block.h"

extern "C" void* Kdeint_AlignedMalloc(int32_t size, uint32_t alignment) {
  if (size <= 0) return nullptr;
  uint32_t a = alignment ? alignment - 1 : 0;
  if (a > 8192) a = 8192;
  uint32_t k = 0;
  while (a != 0) {
    ++k;
    a >>= 1;
  }
  return kaplat::AlignedBlockAlloc(uint32_t(size), k);
}

extern "C" void Kdeint_AlignedFree(void* p) { kaplat::AlignedBlockFree(p); }
