// One block row of the luma: each block's two displacements scaled to the
// output time and clamped into the picture, its kernel picked by the sub-pel
// positions, and a ring of four jobs so that the sources of the next block are
// prefetched before the kernel of the current one runs.
#include <stddef.h>

#include "interp/runtime/render.h"
#include "interp/runtime/tweener_context.h"

namespace {

constexpr int kRing = 4;
constexpr uint32_t kModeKernels = 0x000, kModeEarlier = 0x400, kModeLater = 0x500;

// Near the ends of the time the block area is a plain copy of the nearer
// picture, whatever the caller asked for.
uint32_t BlockAreaMode(const TweenerWorker* w) {
  if (w->timefraction_x256 <= 12) return kModeEarlier;
  if (w->timefraction_x256 >= 245) return kModeLater;
  return w->flags & TWEENER_FLAG_COPY_MASK;
}

// Rounded to the nearest quarter pel, halves upwards (arithmetic shift).
int32_t Scale(int32_t v, int32_t factor) { return (v * factor + 128) >> 8; }

// Keeps the displaced block inside 0 .. limit (quarter pels).
int32_t Clamp(int32_t d, int32_t origin, int32_t limit) {
  if (origin + d < 0) return -origin;
  if (origin + d > limit) return limit - origin;
  return d;
}

// Block j of the row whose template row bases job was copied from.
void BuildBlock(const TweenerWorker* w, const BlockJob* row, int32_t r, int32_t j, BlockJob* job) {
  const MotionFieldRecord* cur = w->cur_record;
  const int32_t lg = cur->log2_bh;
  const int32_t tf = w->timefraction_x256;
  const int32_t x0 = j << lg, y0 = r << lg;
  const int32_t X0 = 4 * x0, Y0 = 4 * y0;
  const int32_t xmax = 4 * cur->max_x, ymax = 4 * cur->max_y;
  const MotionVectorEntry& a = w->prev_record->field[r * w->prev_record->stride_b + j];
  const MotionVectorEntry& b = cur->field[r * cur->stride_b + j];
  const int32_t ax = Clamp(Scale(a.x, tf), X0, xmax), ay = Clamp(Scale(a.y, tf), Y0, ymax);
  const int32_t bx = Clamp(Scale(b.x, tf - 256), X0, xmax),
                by = Clamp(Scale(b.y, tf - 256), Y0, ymax);
  const uint32_t codeA = uint32_t(4 * (ax & 3) + (ay & 3));
  const uint32_t codeB = uint32_t(4 * (bx & 3) + (by & 3));
  job->kernel_index = (codeA << 4) | codeB;
  const ptrdiff_t ss = row->src_stride;
  job->P1 = row->refA + x0;
  job->P2 = row->refB + x0;
  job->refA = job->P1 + ptrdiff_t(ay >> 2) * ss + (ax >> 2);
  job->refB = job->P2 + ptrdiff_t(by >> 2) * ss + (bx >> 2);
  job->dst = row->dst + x0;
}

void CopyRows(const TweenerDspSet& dsp, uint8_t* dst, ptrdiff_t ds, const uint8_t* src,
              ptrdiff_t ss, int32_t rows, int32_t count) {
  const RowCopyKernel copy = TweenerDspFn<RowCopyKernel>(dsp, kDspRowCopy);
  for (int32_t y = 0; y < rows; ++y) copy(dst + y * ds, src + y * ss, count);
}

}  // namespace

void TweenerInterpolateBlockRow(TweenerWorker* w, const BlockJob* row, int32_t r) {
  const TweenerContext* ctx = w->ctx;
  const TweenerDspSet& dsp = ctx->active;
  const MotionFieldRecord* cur = w->cur_record;
  const int32_t bs = cur->blockheight;
  const ptrdiff_t ds = row->dst_stride, ss = row->src_stride;

  const uint32_t mode = BlockAreaMode(w);
  if (mode == kModeEarlier || mode == kModeLater) {
    CopyRows(dsp, row->dst, ds, mode == kModeEarlier ? row->refA : row->refB, ss, bs,
             cur->width_b * bs);
    return;
  }
  if (mode != kModeKernels) return;  // the block area keeps what the picture held

  const PrefetchRowsKernel prefetch = TweenerDspFn<PrefetchRowsKernel>(dsp, kDspPrefetchRows);
  const BlockKernel copy_block = TweenerDspFn<BlockKernel>(dsp, kDspBlockCopy);
  const BlockKernel* kernels = w->bimed_table;
  const int32_t bpr = cur->width_b;
  const int32_t copied = (w->flags & TWEENER_FLAG_SPLIT_SCREEN) ? bpr >> 1 : 0;
  BlockJob ring[kRing] = {*row, *row, *row, *row};
  for (int32_t i = -1; i < bpr; ++i) {
    const int32_t j = i + 1;
    if (j < bpr) {
      BlockJob& next = ring[j % kRing];
      BuildBlock(w, row, r, j, &next);
      prefetch(next.refA, int32_t(ss));
      prefetch(next.refB, int32_t(ss));
      if (j % 4 == 0) {
        prefetch(next.P1, int32_t(ss));
        prefetch(next.P2, int32_t(ss));
      }
    }
    if (i < 0) continue;
    BlockJob& job = ring[i % kRing];
    if (i < copied) {
      // The left half of a split screen shows the earlier picture unchanged.
      job.refA = job.P1;
      copy_block(&job);
    } else {
      kernels[job.kernel_index](&job);
    }
  }
}
