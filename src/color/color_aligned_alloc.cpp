// The library's aligned allocator. Four words below each block say where the
// heap block starts and how the block was asked for, so a block can be freed
// without knowing its alignment.
#include <stdint.h>
#include <stdlib.h>

#include "color/kacolor.h"

namespace {

struct BlockHeader {
  uint32_t heapPointer;
  uint32_t totalSize;
  uint32_t requestedSize;
  uint32_t log2Alignment;
};
static_assert(sizeof(BlockHeader) == 16, "four 32-bit words");

}  // namespace

void* KaColor_AlignedMalloc(size_t size, size_t alignment) {
  if (size < 1) return nullptr;
  uint32_t log2 = 0;
  size_t align = 1;
  if (alignment > 1024) {
    align = 2048, log2 = 11;
  } else {
    while (align < alignment) align <<= 1, ++log2;
  }
  // 64-bit arithmetic: a size near the top of the address space must fail
  // here, not wrap around to a small block.
  const uint64_t total = static_cast<uint64_t>(size) + 15 + align;
  if (total > SIZE_MAX || total > UINT32_MAX) return nullptr;
  uint8_t* heap = static_cast<uint8_t*>(malloc(static_cast<size_t>(total)));
  if (!heap) return nullptr;
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(heap) + sizeof(BlockHeader) + align - 1) & ~(uintptr_t(align) - 1);
  BlockHeader* header = reinterpret_cast<BlockHeader*>(aligned) - 1;
  header->heapPointer = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(heap));
  header->totalSize = static_cast<uint32_t>(total);
  header->requestedSize = static_cast<uint32_t>(size);
  header->log2Alignment = log2;
  return reinterpret_cast<void*>(aligned);
}

void KaColor_AlignedFree(void* block) {
  if (!block) return;
  const BlockHeader* header = static_cast<const BlockHeader*>(block) - 1;
  free(reinterpret_cast<void*>(static_cast<uintptr_t>(header->heapPointer)));
}
