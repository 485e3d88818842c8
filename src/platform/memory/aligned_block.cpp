#include "platform/memory/aligned_block.h"

#include <stdlib.h>
#include <string.h>

namespace kaplat {

void* AlignedBlockAlloc(uint64_t size, uint32_t log2) {
  if (size < 1 || size > UINT32_MAX || log2 > 30) return nullptr;
  const uint64_t align = uint64_t(1) << log2;
  // 64-bit arithmetic: a size near the top of the address space must fail
  // here, not wrap around to a small block.
  const uint64_t total = size + (kAlignedBlockHeader - 1) + align;
  if (total > SIZE_MAX || total > UINT32_MAX) return nullptr;
  uint8_t* heap = static_cast<uint8_t*>(malloc(static_cast<size_t>(total)));
  if (!heap) return nullptr;
  const uintptr_t base = reinterpret_cast<uintptr_t>(heap) + kAlignedBlockHeader;
  uint8_t* block = reinterpret_cast<uint8_t*>((base + align - 1) & ~uintptr_t(align - 1));
  // The header may be unaligned for its pointer word: copied, not stored through.
  const uintptr_t heapWord = reinterpret_cast<uintptr_t>(heap);
  const uint32_t words[3] = {uint32_t(total), uint32_t(size), log2};
  memcpy(block - kAlignedBlockHeader, &heapWord, sizeof heapWord);
  memcpy(block - sizeof words, words, sizeof words);
  return block;
}

AlignedBlockHeader ReadAlignedBlockHeader(const void* block) {
  const uint8_t* p = static_cast<const uint8_t*>(block);
  AlignedBlockHeader h;
  uint32_t words[3];
  memcpy(&h.heap, p - kAlignedBlockHeader, sizeof h.heap);
  memcpy(words, p - sizeof words, sizeof words);
  h.total = words[0];
  h.requested = words[1];
  h.log2 = words[2];
  return h;
}

void AlignedBlockFree(void* block) {
  if (block) free(reinterpret_cast<void*>(ReadAlignedBlockHeader(block).heap));
}

}  // namespace kaplat
