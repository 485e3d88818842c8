// The library's aligned allocator: alignments round up to a power of two,
// and anything above 1024 asks for 2048.
#include <stdint.h>

#include "color/kacolor.h"
#include "platform/memory/aligned_block.h"

void* KaColor_AlignedMalloc(size_t size, size_t alignment) {
  uint32_t log2 = 0;
  if (alignment > 1024) {
    log2 = 11;
  } else {
    while ((size_t(1) << log2) < alignment) ++log2;
  }
  return kaplat::AlignedBlockAlloc(size, log2);
}

void KaColor_AlignedFree(void* block) { kaplat::AlignedBlockFree(block); }
