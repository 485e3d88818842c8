/*
 * Turns a picture format into a byte size and plane offsets, then lends out 64-byte aligned
 * buffers of exactly that size. An allocation first looks for an idle entry of the same size, then
 * adds an entry, and in a full pool replaces an idle one. Giving a buffer back only marks its
 * entry idle, so the memory stays for the next request until everything is released. The entries
 * and their count are shared through the engine and are touched only under the pool's lock.
 */
#include "engine/base/buffer_pool.h"

#include <cstdint>
#include <cstdlib>

#include "engine/base/engine_lock.h"

PoolLayout Kvproc_PoolLayout(const VideoFormat* format) {
  // For YV12 at 1918 x 1079, w is 1920 and h is 1080: 3110400 bytes, pitches 1920 and 960, plane2
  // at 2073600 and plane1 at 2592000.
  const uint64_t w = (uint64_t(uint32_t(format->width)) + 15) & ~uint64_t(15);
  const uint64_t h = (uint64_t(uint32_t(format->height)) + 1) & ~uint64_t(1);
  uint64_t bits = 32, pitch = 4 * w;
  switch (format->pixelCode) {
    case PIXEL_YUY2: case PIXEL_UYVY: case PIXEL_HDYC: bits = 16; pitch = 2 * w; break;
    case PIXEL_YV12: case PIXEL_NV12: case PIXEL_IYUV: case PIXEL_I420: bits = 12; pitch = w; break;
    case PIXEL_RGB24: bits = 24; pitch = 3 * w; break;
    default: break;  // RGB32, ARGB32 and every other code: 32 bits
  }
  PoolLayout layout;
  layout.size = bits * h * w / 8;
  layout.lumaPitch = int32_t(pitch);
  layout.chromaPitch = int32_t(pitch / 2);
  layout.vOffset = uint32_t(h * w);
  layout.uOffset = uint32_t(h * w + (h / 2) * (w / 2));
  if (format->pixelCode == PIXEL_NV12) {
    layout.uOffset = uint32_t(h * w);
    layout.chromaPitch = int32_t(pitch);
  }
  return layout;
}

int32_t Kvproc_PoolAlloc(KvprocEngine* engine, BufferDescriptor* desc, const VideoFormat* format) {
  if (!engine || !desc || !format) return KVPROC_E_INVALID;
  const PoolLayout layout = Kvproc_PoolLayout(format);
  // A buffer must be addressable with its 63 bytes of alignment slack and
  // pitches that fit the descriptor's signed words.
  if (layout.size == 0 || layout.size > 0x7FFFFFFFull - 63) return KVPROC_E_MEMORY;
  const uint32_t size = uint32_t(layout.size);

  BufferPool& pool = engine->pool;
  uint8_t* buffer = nullptr;
  {
    // Search and claim share one lock, so two threads cannot take the same idle entry.
    EngineLock lock(pool.mutexPtr);
    for (int32_t i = 0; i < pool.count && !buffer; ++i) {
      PoolEntry& e = pool.entries[i];
      if (!e.inUse && e.size == size) {
        e.inUse = 1;
        buffer = e.aligned;
      }
    }
    if (!buffer) {
      // A full pool gives up an idle buffer of another size: after a few
      // format changes the sizes of old formats would otherwise hold every
      // slot, and the stream would stop for want of buffers.
      PoolEntry* slot = nullptr;
      if (pool.count < kEnginePoolCapacity) {
        slot = &pool.entries[pool.count];
      } else {
        for (int32_t i = 0; i < pool.count && !slot; ++i)
          if (!pool.entries[i].inUse) slot = &pool.entries[i];
        if (!slot) return KVPROC_E_MEMORY;
        std::free(slot->block);
        *slot = PoolEntry{};
      }
      void* block = std::malloc(size_t(size) + 63);
      // A reclaimed slot is left here with size 0, which matches no request, and as an idle entry
      // it can be picked again later.
      if (!block) return KVPROC_E_MEMORY;
      // Only an appended slot raises the count, and only once its memory exists.
      if (slot == &pool.entries[pool.count]) ++pool.count;
      PoolEntry& e = *slot;
      e.inUse = 1;
      e.size = size;
      e.block = block;
      // Rounds up to the next multiple of 64: a block at 0x1010 gives 0x1040. The block pointer is
      // kept because only that one may be passed to free.
      e.aligned = reinterpret_cast<uint8_t*>((uintptr_t(block) + 63) & ~uintptr_t(63));
      buffer = e.aligned;
    }
  }
  desc->plane0 = buffer;
  desc->plane2 = buffer + layout.vOffset;
  desc->plane1 = buffer + layout.uOffset;
  desc->lumaPitch = layout.lumaPitch;
  desc->chromaPitch = layout.chromaPitch;
  return KVPROC_OK;
}

void Kvproc_PoolFree(KvprocEngine* engine, BufferDescriptor* desc) {
  if (!engine || !desc || !desc->plane0) return;
  EngineLock lock(engine->pool.mutexPtr);
  BufferPool& pool = engine->pool;
  for (int32_t i = 0; i < pool.count; ++i) {
    // The entry is found by its aligned address; a pointer from elsewhere matches nothing and desc
    // stays as it was.
    if (pool.entries[i].aligned == desc->plane0) {
      pool.entries[i].inUse = 0;
      desc->plane0 = nullptr;
      return;
    }
  }
}

void Kvproc_PoolReleaseAll(KvprocEngine* engine) {
  if (!engine) return;
  EngineLock lock(engine->pool.mutexPtr);
  BufferPool& pool = engine->pool;
  for (int32_t i = 0; i < pool.count; ++i) {
    // Entries are freed even when marked in use, so a descriptor that still points at one would
    // dangle.
    std::free(pool.entries[i].block);
    pool.entries[i] = PoolEntry();
  }
  pool.count = 0;
}
