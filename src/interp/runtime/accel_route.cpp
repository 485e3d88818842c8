// The accelerator's share of a render task: the motion fields exported as
// floating-point displacements into the buffer it lends, its render, and the
// output picture it supplies when the CPU or an overlay has to draw. Every
// value the accelerator hands back is checked before the task writes
// through it.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "interp/runtime/render.h"
#include "interp/runtime/tweener_context.h"

namespace {

constexpr uint32_t kOverlayFlags =
    TWEENER_FLAG_DRAW_VECTORS | TWEENER_FLAG_DRAW_STATS | TWEENER_FLAG_SPLIT_SCREEN;

// The cells are written with aligned 16-byte stores.
bool ExportBufferFits(const TweenerContext* ctx, const uint8_t* buffer, int32_t pitch) {
  if (!buffer || (uintptr_t(buffer) & 15) || (pitch & 15)) return false;
  return int64_t(pitch) >= 16 * int64_t(ctx->grid_columns);
}

TweenerFrameDesc SourceDesc(uint8_t* const planes[3], const TweenerWorker* w, void* handle,
                            void* handle2) {
  TweenerFrameDesc d = {};
  memcpy(d.plane, planes, sizeof(d.plane));
  d.stride = w->src_stride;
  d.fourcc = w->src_fourcc;
  d.handle = handle;
  d.handle2 = handle2;
  return d;
}

void MarkNotRendered(TweenerWorker* w) { w->job->flags |= TWEENER_NOT_RENDERED; }

}  // namespace

void TweenerExportVectors(const TweenerWorker* w, uint8_t* buffer, int32_t pitch, bool split) {
  const TweenerContext* ctx = w->ctx;
  const MotionFieldRecord* cur = w->cur_record;
  const MotionFieldRecord* prev = w->prev_record;
  const int32_t tf = w->timefraction_x256;
  const float sA = float(tf) / 1024.0f;
  const float sB = float(tf - 256) / 1024.0f;
  const int32_t bpr = cur->width_b, rows = cur->height_b;
  const int32_t vc = split ? (bpr >> 1) + 1 : bpr;
  const int32_t columns = ctx->grid_columns;
  const TweenerAccelVector zero = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t r = 0;
  for (; r < rows; ++r) {
    TweenerAccelVector* cell = reinterpret_cast<TweenerAccelVector*>(buffer + ptrdiff_t(r) * pitch);
    const MotionVectorEntry* a = prev->field + r * prev->stride_b;
    const MotionVectorEntry* b = cur->field + r * cur->stride_b;
    for (int32_t c = 0; c < columns; ++c) {
      if (c < vc && c < bpr) {
        cell[c].later_dx = float(b[c].x) * sB;
        cell[c].later_dy = float(b[c].y) * sB;
        cell[c].earlier_dx = float(a[c].x) * sA;
        cell[c].earlier_dy = float(a[c].y) * sA;
      } else {
        cell[c] = zero;
      }
    }
  }
  // The grid has one row more than the whole block rows when the height is
  // not a multiple of the block size.
  for (; r < ctx->grid_rows; ++r) {
    TweenerAccelVector* cell = reinterpret_cast<TweenerAccelVector*>(buffer + ptrdiff_t(r) * pitch);
    for (int32_t c = 0; c < columns; ++c) cell[c] = zero;
  }
}

bool TweenerAccelBegin(TweenerWorker* w, TweenerAccelState* s) {
  TweenerContext* ctx = w->ctx;
  const TweenerAccelHooks& h = ctx->accel_hooks;
  const TweenerDspSet& dsp = ctx->active;
  memset(&s->acquired, 0, sizeof(s->acquired));
  s->acquired.handle2 = w->job->out_handle2;

  if (h.lock && h.unlock && h.render) {
    uint8_t* buffer = nullptr;
    int32_t pitch = 0;
    TweenerEndSimd(dsp);
    if (h.lock(h.accel, &buffer, &pitch)) {
      if (!ExportBufferFits(ctx, buffer, pitch)) {
        TweenerEndSimd(dsp);
        h.unlock(h.accel, buffer);
        MarkNotRendered(w);
        return false;
      }
      const bool split = (s->flags & TWEENER_FLAG_SPLIT_SCREEN) != 0;
      TweenerExportVectors(w, buffer, pitch, split);
      const TweenerFrameDesc later =
          SourceDesc(w->later_planes, w, w->later_handle, w->later_handle2);
      const TweenerFrameDesc earlier =
          SourceDesc(w->earlier_planes, w, w->earlier_handle, w->earlier_handle2);
      TweenerFrameDesc out = {};
      memcpy(out.plane, w->out_planes, sizeof(out.plane));
      out.stride = w->out_stride;
      out.fourcc = w->out_fourcc;
      out.handle = w->job->out_handle;
      out.handle2 = w->job->out_handle2;
      const int32_t weights[2] = {w->timefraction_x256, w->timefraction_x256};
      TweenerEndSimd(dsp);
      if (h.render(h.accel, buffer, &later, &earlier, &out, weights, split ? 1 : 0)) {
        // The accelerator keeps the buffer; its picture needs no divider.
        s->cpu_render = false;
        s->flags &= ~uint32_t(TWEENER_FLAG_SPLIT_SCREEN);
      } else {
        TweenerEndSimd(dsp);
        h.unlock(h.accel, buffer);
      }
    }
  }

  if (!s->cpu_render && !(s->flags & kOverlayFlags)) return false;
  TweenerEndSimd(dsp);
  if (!h.acquire_output(&s->acquired)) {
    // Nothing was drawn: the client must not take the picture for a rendered one.
    memset(&s->acquired, 0, sizeof(s->acquired));
    MarkNotRendered(w);
    return false;
  }
  if (!s->acquired.plane[0] ||
      TweenerCheckOutputPicture(ctx, w->src_fourcc, &s->acquired) != TWEENER_OK) {
    TweenerEndSimd(dsp);
    h.release_output(&s->acquired);
    memset(&s->acquired, 0, sizeof(s->acquired));
    MarkNotRendered(w);
    return false;
  }
  memcpy(w->out_planes, s->acquired.plane, sizeof(w->out_planes));
  w->out_stride = s->acquired.stride;
  w->out_fourcc = s->acquired.fourcc;
  return true;
}

void TweenerAccelEnd(TweenerWorker* w, TweenerAccelState* s) {
  if (!s->acquired.plane[0]) return;
  TweenerEndSimd(w->ctx->active);
  w->ctx->accel_hooks.release_output(&s->acquired);
}
