// Creation, mode, reset and destruction of a motion adaptive deinterlacer.
#include <stdlib.h>
#include <string.h>

#include <new>
#include <thread>

#include "deinterlace/kmad/kmad.h"
#include "platform/sync/work_pool.h"
#include "platform/cpu/cpu_probe.h"

// Builds and tears down the context that the per-field passes share, and maps block indices to
// picture positions. kmad_Create checks the format and size, allocates 64-byte aligned buffers
// large enough for the finest block grid, then sets the mode and the kernels. kmad_SetMode can
// therefore switch grids without reallocating. The origins from kmad_BlockX and kmad_BlockY follow
// the mode set last. Memory from kmad_AlignedMalloc must go back through kmad_AlignedFree, which
// recovers the pointer malloc returned.
void* kmad_AlignedMalloc(uint64_t size) {
  const uint64_t total = size + 67;
  if (size == 0 || total < size || total > SIZE_MAX) return nullptr;
  uint8_t* raw = static_cast<uint8_t*>(malloc(static_cast<size_t>(total)));
  if (!raw) return nullptr;
  // The gap below the aligned address holds the raw pointer: raw 0x1010 gives 0x1040, with raw
  // stored just under it.
  uintptr_t p = (reinterpret_cast<uintptr_t>(raw) + 4 + 63) & ~uintptr_t(63);
  reinterpret_cast<void**>(p)[-1] = raw;
  return reinterpret_cast<void*>(p);
}

void kmad_AlignedFree(void* p) {
  if (p) free(static_cast<void**>(p)[-1]);
}

uint32_t kmad_DetectCpu() {
  const kaplat::CpuidBits bits = kaplat::ReadCpuid();
  if (!bits.has_cpuid) return 0;
  struct Map {
    uint32_t reg_bits;
    bool ecx;
    uint32_t flag;
  };
  static const Map kMap[] = {
      {1u << 0, false, KMAD_CPU_FPU},   {1u << 23, false, KMAD_CPU_MMX},
      {1u << 15, false, KMAD_CPU_CMOV}, {1u << 25, false, KMAD_CPU_SSE},
      {1u << 26, false, KMAD_CPU_SSE2}, {1u << 28, false, KMAD_CPU_HTT},
      {1u << 0, true, KMAD_CPU_SSE3},   {1u << 9, true, KMAD_CPU_SSSE3},
      {1u << 19, true, KMAD_CPU_SSE41}, {1u << 20, true, KMAD_CPU_SSE42},
  };
  uint32_t flags = 0;
  // Bit 0 occurs in both registers, so `ecx` decides which one an entry tests.
  for (const Map& m : kMap)
    if ((m.ecx ? bits.ecx1 : bits.edx1) & m.reg_bits) flags |= m.flag;
  // An OS that does not save the SSE state makes SSE instructions fault even
  // when CPUID reports them.
  if ((flags & KMAD_CPU_SSE) && !kaplat::TestInstructionRuns(kaplat::ProbeInsn::kSse))
    flags &= ~KMAD_CPU_SSE;
  if ((flags & KMAD_CPU_SSE2) && !kaplat::TestInstructionRuns(kaplat::ProbeInsn::kSse2))
    flags &= ~KMAD_CPU_SSE2;
  return flags;
}

// The result counts the calling thread, so kmad_Create starts one helper fewer. Zero, which
// hardware_concurrency returns when it cannot tell, becomes 1.
int32_t kmad_MotionWorkers(unsigned processors) {
  // One processor is left to the engine's other stages and the host; beyond
  // sixteen workers the wavefront's rows mostly wait for each other.
  if (processors <= 2) return processors < 1 ? 1 : static_cast<int32_t>(processors);
  // 3 processors give 2, 8 give 7, and 17 or more give 16.
  return processors - 1 > 16 ? 16 : static_cast<int32_t>(processors - 1);
}

KmadContext* kmad_Create(int32_t width, int32_t height, int32_t mode_bit0, int32_t mode_bit1,
                         uint32_t fourcc, uint32_t cpu_mask) {
  if (fourcc != kKmadFourccYv12 && fourcc != kKmadFourccNv12) return nullptr;
  if (width & 1 || height & 1) {
    width &= ~1;
    height &= ~1;
  }
  // A block is 16 x 16 frame pixels: smaller pictures would put block
  // origins outside the planes.
  if (width < 16 || height < 16) return nullptr;
  const bool nv12 = fourcc == kKmadFourccNv12;
  const uint64_t luma_pitch = (uint64_t(width) + 15) & ~uint64_t(15);
  const uint64_t h16 = (uint64_t(height) + 15) & ~uint64_t(15);
  const uint64_t work_size = h16 / 4 * 3 * luma_pitch;
  const uint64_t row_size = 8 * luma_pitch;
  const uint64_t slots = (h16 / 8) * (luma_pitch / 8);
  const uint64_t block_size = slots * sizeof(KmadBlock);
  const uint64_t map_size = slots * sizeof(int32_t);
  // Every size and every offset inside the buffers has to fit a 32-bit int.
  if (work_size > INT32_MAX || block_size > INT32_MAX) return nullptr;

  KmadContext* c = static_cast<KmadContext*>(kmad_AlignedMalloc(sizeof(KmadContext)));
  if (!c) return nullptr;
  memset(c, 0, sizeof *c);
  c->width = width;
  c->height = height;
  c->chroma_width = width / 2;
  c->chroma_height = height / 2;
  c->luma_pitch = static_cast<int32_t>(luma_pitch);
  c->chroma_pitch = nv12 ? c->luma_pitch : c->luma_pitch / 2;
  c->fourcc = fourcc;
  c->cpu_mask = cpu_mask;
  c->chroma_step = nv12 ? 2 : 1;
  c->block_slots = static_cast<int32_t>(slots);
  c->last_parity = -1;
  c->motion_threads = 1;
  c->work = static_cast<uint8_t*>(kmad_AlignedMalloc(work_size));
  c->rows[0] = static_cast<uint8_t*>(kmad_AlignedMalloc(row_size));
  c->rows[1] = static_cast<uint8_t*>(kmad_AlignedMalloc(row_size));
  c->blocks = static_cast<KmadBlock*>(kmad_AlignedMalloc(block_size));
  c->motion_map = static_cast<int32_t*>(kmad_AlignedMalloc(map_size));
  c->block_vectors =
      static_cast<KmadBlockVectors*>(kmad_AlignedMalloc(slots * sizeof(KmadBlockVectors)));
  if (!c->work || !c->rows[0] || !c->rows[1] || !c->blocks || !c->motion_map ||
      !c->block_vectors) {
    kmad_Destroy(c);
    return nullptr;
  }
  // The missing field's luma rows, then the chroma part: two half-pitch
  // planes for 'YV12', one full-pitch plane of interleaved pairs for 'NV12'.
  c->work_c1 = c->work + h16 / 2 * luma_pitch;
  c->work_c2 = nv12 ? nullptr : c->work_c1 + h16 / 4 * (luma_pitch / 2);
  kmad_SetMode(c, mode_bit0, mode_bit1);
  kmad_InitKernelsPortable(&c->k, nv12);
  c->simd_flags = kmad_DetectCpu() & cpu_mask;
  kmad_InitKernelsSimd(&c->k, c->simd_flags, width, nv12);
  return c;
}

void kmad_SetMode(KmadContext* c, int32_t bit0, int32_t bit1) {
  c->step12_x = !bit0;
  c->step12_y = !bit1;
  // Width 720 gives 89 columns at step 8, the last at 704, or 60 at step 12.
  c->blocks_across = bit0 ? (c->width - 1) / 8 : (c->width + 7) / 12;
  c->blocks_down = bit1 ? (c->height - 1) / 8 : (c->height + 7) / 12;
  // Entries are indexed by row * blocks_across + column, so after a grid change old ones would
  // belong to other positions.
  memset(c->motion_map, 0, sizeof(int32_t) * c->block_slots);
  memset(c->blocks, 0, sizeof(KmadBlock) * c->block_slots);
}

void kmad_UsePool(KmadContext* c, ka::WorkPool* pool) {
  c->pool = pool;
  const int32_t threads = ka::WorkPool_Threads(pool);
  const int32_t wanted = kmad_MotionWorkers(unsigned(ka::ProcessorCount()));
  c->motion_threads = pool ? (wanted < threads ? wanted : threads) : 1;
}

// ProcessField calls this when two fields of the same parity follow each other; the block records
// stay.
void kmad_Reset(KmadContext* c) { memset(c->motion_map, 0, sizeof(int32_t) * c->block_slots); }

void kmad_Destroy(KmadContext* c) {
  if (!c) return;
  kmad_AlignedFree(c->work);
  kmad_AlignedFree(c->rows[0]);
  kmad_AlignedFree(c->rows[1]);
  kmad_AlignedFree(c->blocks);
  kmad_AlignedFree(c->motion_map);
  kmad_AlignedFree(c->block_vectors);
  kmad_AlignedFree(c);
}

int32_t kmad_BlockX(const KmadContext* c, int32_t col) {
  const int32_t x = col * (c->step12_x ? 12 : 8);
  // Keeps the 16-pixel block inside the picture: at width 720 and step 12, column 59 moves from
  // 708 to 704. AssembleLuma notices the shift and always blends such a block.
  return col >= c->blocks_across - 2 && x > c->width - 16 ? c->width - 16 : x;
}

// Counts field lines, hence half the frame steps. For height 576 at step 6, row 47 moves from 282
// to 280; kmad_InterpolationPlan lets no band below the top start at a moved row.
int32_t kmad_BlockY(const KmadContext* c, int32_t row) {
  const int32_t y = row * (c->step12_y ? 6 : 4);
  const int32_t last = c->height / 2 - 8;
  return row >= c->blocks_down - 2 && y > last ? last : y;
}
