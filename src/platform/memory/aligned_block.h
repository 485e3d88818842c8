// Aligned heap blocks that describe themselves: just below each block lie the
// heap pointer malloc gave (one pointer-sized word, 32 bits on the module's
// i686 build), then three 32-bit words: the bytes asked of malloc, the bytes
// asked for and log2 of the alignment. A block is freed without knowing its
// alignment, and a test can check where it lies.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace kaplat {

// Bytes of header below each block: 16 on i686.
constexpr size_t kAlignedBlockHeader = sizeof(uintptr_t) + 3 * sizeof(uint32_t);

// `size` bytes (at least 1) on a 2^log2 boundary (log2 at most 30). Null when
// malloc fails or its total (size + header - 1 + 2^log2) would not fit 32 bits.
void* AlignedBlockAlloc(uint64_t size, uint32_t log2);
// Null is accepted.
void AlignedBlockFree(void* block);

struct AlignedBlockHeader {
  uintptr_t heap;
  uint32_t total;
  uint32_t requested;
  uint32_t log2;
};
AlignedBlockHeader ReadAlignedBlockHeader(const void* block);

}  // namespace kaplat
