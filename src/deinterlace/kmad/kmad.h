// The motion adaptive deinterlacer: fills the missing lines of one output
// field at a time from the output's own field and the fields before and after
// it, choosing per block row between a directional spatial estimate and
// motion-compensated temporal values.
#pragma once
#include <stdint.h>

#include "deinterlace/kmad/kmad_kernels.h"

// Five words: luma, chroma 2, chroma 1, an unread word and the luma stride
// between consecutive lines of the set (twice the frame stride for a field).
// 'NV12' uses only the chroma 2 pointer (the interleaved plane).
struct KmadPlaneSet {
  uint8_t* luma;
  uint8_t* chroma2;
  uint8_t* chroma1;
  intptr_t unused;
  int32_t stride;
};

// What the motion pass decides for one block, kept for the next blocks (they
// start from their left and upper neighbours' vectors) and for interpolation.
struct KmadBlock {
  int32_t row_offset[8];      // horizontal vector component of each luma row
  int32_t back_vy, fwd_vy;    // forward = -1 when no forward search ran
  int32_t back_vx, fwd_vx;
  int32_t sym_vx, sym_vy;
  int32_t row_source[8];      // 1: field before, 2: field after
  int32_t chroma_source[4];
  int32_t row_cost[8];
  int32_t chroma_cost[4];
  uint32_t spatial_mask;      // bit k set: luma row k takes the spatial estimate
  uint32_t chroma_mask;       // bit j set: chroma row j takes the spatial estimate
  int32_t activity;
  int32_t confidence;
};

// What the blocks to the right and below read of a block during the motion
// pass, kept apart from the block records: the row below is searched on
// another worker while the rest of the record is still being written, and
// sharing cache lines with those writes would slow both.
struct KmadBlockVectors {
  int32_t sym_vx, sym_vy;
  int32_t back_vx, back_vy;
  int32_t fwd_vx, fwd_vy;
  int32_t confidence;
  int32_t unused;
};

namespace ka {
class WorkPool;
}

struct KmadContext {
  KmadKernels k;
  int32_t width, height;
  int32_t chroma_width, chroma_height;
  int32_t blocks_across, blocks_down;
  // The current call's fields; `has_after` is false at the end of a stream.
  KmadPlaneSet before, after, own, out;
  int32_t before_cstride, after_cstride, own_cstride, out_cstride;
  bool has_after;
  int32_t luma_pitch, chroma_pitch;
  uint8_t* work;         // the missing field: luma, then the chroma part
  uint8_t* work_c1;      // first chroma plane of the work field ('NV12': the plane)
  uint8_t* work_c2;      // second 'YV12' chroma plane (null for 'NV12')
  uint8_t* rows[2];      // the two row buffers of the interpolation
  KmadBlock* blocks;
  int32_t* motion_map;
  int32_t block_slots;   // records allocated (8-pixel grid)
  int32_t own_even;
  int32_t last_parity;
  int32_t step12_x, step12_y;  // set when the mode's bit is clear (step 12)
  uint32_t fourcc;
  uint32_t cpu_mask;
  int32_t chroma_step;   // bytes per chroma sample pair: 2 'NV12', 1 'YV12'
  int32_t motion_threads;  // threads of the motion pass and the bands (1: the caller alone)
  ka::WorkPool* pool;      // the owner's worker threads, lent (null: none)
  uint32_t simd_flags;     // processor features AND the caller's mask: the kernels in use
  KmadBlockVectors* block_vectors;  // one per block record, for the current field's pass
};

constexpr uint32_t kKmadFourccYv12 = 0x32315659;
constexpr uint32_t kKmadFourccNv12 = 0x3231564E;

// kmad's 64-byte aligned allocator (raw pointer kept in the word below).
void* kmad_AlignedMalloc(uint64_t size);
void kmad_AlignedFree(void* p);

// kmad's processor features: CPUID bits, with SSE and SSE2 kept only when
// their test instruction runs.
uint32_t kmad_DetectCpu();

// Workers of the motion pass (the caller included) on `processors` processors.
int32_t kmad_MotionWorkers(unsigned processors);

// Null for a format other than 'YV12'/'NV12', a size below 16 x 16 (blocks
// would start outside the planes), a size whose buffers overflow, or no memory.
KmadContext* kmad_Create(int32_t width, int32_t height, int32_t mode_bit0, int32_t mode_bit1,
                         uint32_t fourcc, uint32_t cpu_mask);
void kmad_SetMode(KmadContext* c, int32_t bit0, int32_t bit1);
// Lends the context its owner's worker pool (null: the caller alone) for the
// motion pass and the bands; the pool must outlive the context's calls.
void kmad_UsePool(KmadContext* c, ka::WorkPool* pool);
void kmad_Reset(KmadContext* c);
void kmad_Destroy(KmadContext* c);

// Processes one field. `parity` 1: the own lines are the odd lines of the
// frame. `before` null: no neighbouring fields at all is not allowed; pass the
// field after in its place. `after` may be null.
void kmad_ProcessField(KmadContext* c, const KmadPlaneSet* out, const KmadPlaneSet* own,
                       const KmadPlaneSet* before, const KmadPlaneSet* after, int32_t parity);
// The same when the output already holds its own field's lines.
void kmad_ProcessFieldInPlace(KmadContext* c, const KmadPlaneSet* out, const KmadPlaneSet* own,
                              const KmadPlaneSet* before, const KmadPlaneSet* after,
                              int32_t parity);

// Internal passes, shared by the field driver and the tests.
// Block origins in field coordinates.
int32_t kmad_BlockX(const KmadContext* c, int32_t col);
int32_t kmad_BlockY(const KmadContext* c, int32_t row);
// Direction of the own-field window starting at `p` (16 x 8).
int32_t kmad_BlockDirection(const KmadContext* c, const uint8_t* p, intptr_t stride);
void kmad_MotionPass(KmadContext* c);
// The motion pass with the SSE2 kernels inlined (`simd_flags` has SSE2).
void kmad_MotionPassSse2(KmadContext* c);
void kmad_Interpolate(KmadContext* c);
// Mask clean-up: an isolated spatial row becomes temporal.
uint32_t kmad_CleanMask(uint32_t mask, int bits);

// One iterative pattern search over a cost function, exposed for tests.
struct KmadPatternPoint {
  int8_t dx, dy;
  uint8_t mask;
};
extern const KmadPatternPoint kKmadEightNeighbours[8];
extern const KmadPatternPoint kKmadHexagon[6];
extern const KmadPatternPoint kKmadSmallDiamond[4];
// `eval(vx, vy)` evaluates a candidate and returns true when it improved the
// best; `best_vx`/`best_vy` are read after each improvement.
template <typename Eval>
void kmad_PatternSearch(const KmadPatternPoint* pts, int n, int* best_vx, int* best_vy,
                        Eval eval) {
  uint32_t mask = 0xFFFFFFFFu;
  for (;;) {
    const int cx = *best_vx, cy = *best_vy;
    uint32_t next = 0;
    bool improved = false;
    for (int i = 0; i < n; ++i) {
      if (!(mask & (1u << i))) continue;
      if (eval(cx + pts[i].dx, cy + pts[i].dy)) {
        improved = true;
        next = pts[i].mask;
      }
    }
    if (!improved) return;
    mask = next;
  }
}
