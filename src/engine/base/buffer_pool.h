// Pixel buffers the engine makes for itself, reused by exact size. At most 64
// per engine; they are freed together, only once no frame holds one.
#pragma once

#include <cstdint>

#include "engine/base/engine_context.h"

// Size in bytes and plane layout of a pool buffer for a format: lines padded
// to a multiple of 16 pixels, height rounded up to even. 64-bit, so that no
// size the format can describe wraps around.
struct PoolLayout {
  uint64_t size;
  int32_t lumaPitch;
  int32_t chromaPitch;
  uint32_t vOffset;   // plane2 (Cr) behind the luma plane
  uint32_t uOffset;   // plane1 (Cb); NV12: the interleaved chroma plane
};
PoolLayout Kvproc_PoolLayout(const VideoFormat* format);

// Gives desc a pool buffer for format and fills its planes and pitches; 0 or -5.
int32_t Kvproc_PoolAlloc(KvprocEngine* engine, BufferDescriptor* desc, const VideoFormat* format);
// Gives back the buffer desc->plane0 points at and clears plane0.
void Kvproc_PoolFree(KvprocEngine* engine, BufferDescriptor* desc);
// Frees every pool buffer; callers reset the chain first.
void Kvproc_PoolReleaseAll(KvprocEngine* engine);
