// The render task of one output picture, on a worker thread: the block rows
// of the luma through the median-blend kernels, the plain time blend of the
// luma right of and below the blocks and of the chroma, the accelerator route around
// it, and the overlays on top.
#include <stddef.h>
#include <stdint.h>

#include "interp/runtime/overlay.h"
#include "interp/runtime/render.h"
#include "interp/runtime/tweener_context.h"
#include "interp/runtime/tweener_testing.h"

namespace {

struct RowFns {
  RowBlendKernel blend;
  RowBlendKernel blend_stream;
  RowCopyKernel copy;
  ByteRangeKernel prefetch;
};

RowFns RowFunctions(const TweenerDspSet& dsp) {
  return {TweenerDspFn<RowBlendKernel>(dsp, kDspRowBlend),
          TweenerDspFn<RowBlendKernel>(dsp, kDspRowBlendStream),
          TweenerDspFn<RowCopyKernel>(dsp, kDspRowCopy),
          TweenerDspFn<ByteRangeKernel>(dsp, kDspPrefetchRange)};
}

int32_t Magnitude(int32_t v) { return v < 0 ? -v : v; }

// One plane's rows blended with weight w; with a split, the first split
// bytes of each row are the earlier row instead.
struct PlaneRows {
  uint8_t* dst;
  const uint8_t* a;  // earlier
  const uint8_t* b;  // later
  ptrdiff_t ds, ss;
  int32_t count, rows, split;  // split 0: no split screen
};

void BlendRows(const RowFns& fn, const PlaneRows& p, int32_t w, bool stream) {
  const RowBlendKernel whole = stream ? fn.blend_stream : fn.blend;
  for (int32_t y = 0; y < p.rows; ++y) {
    const uint8_t* a = p.a + y * p.ss;
    const uint8_t* b = p.b + y * p.ss;
    uint8_t* d = p.dst + y * p.ds;
    if (y + 1 < p.rows) {
      fn.prefetch(a + p.ss, 1);
      fn.prefetch(b + p.ss, 1);
    }
    if (p.split > 0) {
      fn.copy(d, a, p.split);
      fn.blend(d + p.split, a + p.split, b + p.split, w, p.count - p.split);
    } else {
      whole(d, a, b, w, p.count);
    }
  }
}

bool Aligned16(const void* p, ptrdiff_t stride) {
  return ((uintptr_t(p) | uintptr_t(stride)) & 15) == 0;
}

void RenderOnCpu(TweenerWorker* w, uint32_t flags) {
  const TweenerContext* ctx = w->ctx;
  const RowFns fn = RowFunctions(ctx->active);
  const MotionFieldRecord* cur = w->cur_record;
  const int32_t width = ctx->width, height = ctx->height;
  const int32_t bs = cur->blockheight, bpr = cur->width_b, rows = cur->height_b;
  const int32_t weight = 256 - w->timefraction_x256;
  const bool split = (flags & TWEENER_FLAG_SPLIT_SCREEN) != 0;
  const ptrdiff_t ds = w->out_stride, ss = w->src_stride;

  BlockJob row = {};
  row.dst = w->out_planes[0];
  row.refA = w->earlier_planes[0];
  row.refB = w->later_planes[0];
  row.dst_stride = w->out_stride;
  row.src_stride = w->src_stride;
  for (int16_t& lane : row.weight) lane = int16_t(weight);
  for (int32_t r = 0; r < rows; ++r) {
    TweenerInterpolateBlockRow(w, &row, r);
    row.dst += bs * ds;
    row.refA += bs * ss;
    row.refB += bs * ss;
  }
  // The luma without vectors, right of the last whole block column and below
  // the last whole block row (the template now points there), is the plain
  // time blend; the split screen shows the earlier picture left of W >> 1.
  const int32_t edge = bpr * bs, half = split ? width >> 1 : 0;
  if (edge < width)
    BlendRows(fn,
              {w->out_planes[0] + edge, w->earlier_planes[0] + edge, w->later_planes[0] + edge, ds,
               ss, width - edge, rows * bs, half > edge ? half - edge : 0},
              weight, false);
  BlendRows(fn, {row.dst, row.refA, row.refB, ds, ss, width, height - rows * bs, half}, weight,
            false);

  // Chroma: every sample, including the last partial column and row of odd
  // sizes, so no stale byte of the output buffer survives.
  const int32_t ch = (height + 1) >> 1;
  if (w->src_fourcc == TWEENER_FOURCC_NV12 && w->out_fourcc == TWEENER_FOURCC_NV12) {
    int32_t cw = 2 * ((width + 1) >> 1);
    // A row of an odd width ends one byte short of its last pair when the
    // stride is no wider than the picture.
    if (cw > Magnitude(w->src_stride)) cw = Magnitude(w->src_stride);
    if (cw > Magnitude(w->out_stride)) cw = Magnitude(w->out_stride);
    const PlaneRows p = {w->out_planes[1], w->earlier_planes[1], w->later_planes[1], ds, ss, cw, ch,
                         split ? (bpr >> 1) * bs : 0};
    BlendRows(fn, p, weight, Aligned16(p.dst, p.ds));
    return;
  }
  const int32_t cw = (width + 1) >> 1;
  const ptrdiff_t cds = w->out_stride >> 1, css = w->src_stride >> 1;
  for (int k = 1; k <= 2; ++k) {
    const PlaneRows p = {w->out_planes[k],
                         w->earlier_planes[k],
                         w->later_planes[k],
                         cds,
                         css,
                         cw,
                         ch,
                         split ? (bpr >> 1) * (bs >> 1) : 0};
    BlendRows(fn, p, weight, Aligned16(p.dst, p.ds));
  }
}

}  // namespace

void TweenerRenderInterpolatedFrame(TweenerWorker* worker) {
  if (worker->flags & TWEENER_FLAG_DROP) {
    // Nothing is drawn; the completion reports the picture as not rendered.
    worker->job->flags |= TWEENER_NOT_RENDERED;
    return;
  }
  const TweenerTestSeams& seams = TweenerTestingSeams();
  if (seams.render) seams.render(worker, seams.render_user);

  TweenerAccelState accel = {};
  accel.cpu_render = true;
  accel.flags = worker->flags;
  const bool accelerated = worker->ctx->accel_hooks.accel != nullptr;
  if (accelerated && !TweenerAccelBegin(worker, &accel)) return;
  if (accel.cpu_render) RenderOnCpu(worker, accel.flags);
  if (accel.flags & TWEENER_FLAG_SPLIT_SCREEN) TweenerDrawSplitDivider(worker);
  if (accel.flags & TWEENER_FLAG_DRAW_VECTORS) TweenerDrawMotionVectors(worker);
  if (accel.flags & TWEENER_FLAG_DRAW_STATS) TweenerDrawStats(worker);
  if (accelerated) TweenerAccelEnd(worker, &accel);
}
