// The frame step of Tweener_Process: argument checks, the time fraction, the
// context's own output picture, the precision of the call, then the control
// step, and the export of the motion fields.
#include <limits.h>
#include <stdint.h>
#include <string.h>

#include "deinterlace/kdeint.h"
#include "interp/runtime/render.h"
#include "interp/runtime/tweener_context.h"

namespace {

bool KnownFourcc(uint32_t fourcc) {
  return fourcc == TWEENER_FOURCC_NV12 || fourcc == TWEENER_FOURCC_YV12;
}

// |v| as a signed 32-bit value: INT32_MIN stays negative and so is never
// wide enough.
int32_t Magnitude(int32_t v) { return v == INT32_MIN ? -1 : v < 0 ? -v : v; }

// An odd YV12 stride halves (arithmetic shift) to a chroma stride that, walked
// upwards, leaves its plane; such strides are refused whatever their sign.
bool ChromaStrideFits(uint32_t fourcc, int32_t stride) {
  return fourcc != TWEENER_FOURCC_YV12 || (stride & 1) == 0;
}

void Export(const MotionFieldRecord* rec, MotionFieldDesc* desc) {
  if (!desc) return;
  if (!rec) {
    *desc = MotionFieldDesc{};
    return;
  }
  desc->field = rec->field;
  desc->blockwidth = rec->blockwidth;
  desc->blockheight = rec->blockheight;
  desc->width_b = rec->width_b;
  desc->height_b = rec->height_b;
  desc->stride_b = rec->stride_b;
}

}  // namespace

TweenerResult TweenerCheckOutputPicture(const TweenerContext* ctx, uint32_t fourcc,
                                        const TweenerFrameDesc* out) {
  if (Magnitude(out->stride) < ctx->width) return TWEENER_E_INVALID;
  const bool all_nv12 = fourcc == TWEENER_FOURCC_NV12 && out->fourcc == TWEENER_FOURCC_NV12;
  if (!out->plane[1] || (!out->plane[2] && !all_nv12)) return TWEENER_E_INVALID;
  if (!KnownFourcc(out->fourcc)) return TWEENER_E_FORMAT;
  // The renderer knows only all-planar and all-interleaved chroma.
  if (out->fourcc != fourcc) return TWEENER_E_FORMAT;
  if (!ChromaStrideFits(out->fourcc, out->stride)) return TWEENER_E_INVALID;
  return TWEENER_OK;
}

TweenerResult TweenerAllocInternalOutput(TweenerContext* ctx, TweenerFrameDesc* out) {
  if (!KnownFourcc(out->fourcc)) return TWEENER_E_FORMAT;
  if (out->stride == 0) out->stride = (ctx->width + 31) & ~31;
  if (out->stride < ctx->width) return TWEENER_E_INVALID;
  const int64_t h = ctx->height, s = out->stride;
  const int64_t chroma = ((h + 1) / 2) * ((s + 1) / 2);
  const int64_t size = chroma * 6;
  // Sizes the allocator cannot be asked for count as a failed allocation.
  if (size > INT32_MAX) return TWEENER_E_MEMORY;
  if (ctx->internal_output && ctx->internal_output_size < size) {
    Kdeint_AlignedFree(ctx->internal_output);
    ctx->internal_output = nullptr;
    ctx->internal_output_size = 0;
  }
  if (!ctx->internal_output) {
    ctx->internal_output = static_cast<uint8_t*>(Kdeint_AlignedMalloc(int32_t(size), 32));
    if (!ctx->internal_output) return TWEENER_E_MEMORY;
    ctx->internal_output_size = int32_t(size);
  }
  uint8_t* base = ctx->internal_output;
  out->plane[0] = base;
  if (out->fourcc == TWEENER_FOURCC_NV12) {
    // The interleaved rows (height / 2 of them at the luma stride) follow
    // the luma directly and end inside the buffer.
    out->plane[1] = base + h * s;
    out->plane[2] = nullptr;
  } else {
    out->plane[2] = base + h * s;
    out->plane[1] = base + h * s + chroma;
  }
  return TWEENER_OK;
}

TweenerResult TweenerProcessFrame(TweenerContext* ctx, const TweenerFrameDesc* later,
                                  const TweenerFrameDesc* earlier, TweenerFrameDesc* out,
                                  int32_t time, int32_t time_base, int32_t index, uint32_t flags,
                                  int32_t precision) {
  if (!ctx) return TWEENER_E_INVALID;
  if (!later || !earlier) return TWEENER_E_INVALID;
  for (int i = 0; i < 3; ++i)
    if (!later->plane[i] || !earlier->plane[i]) return TWEENER_E_INVALID;
  memset(ctx->field_offsets, 0, sizeof(ctx->field_offsets));

  if (Magnitude(later->stride) < ctx->width || Magnitude(earlier->stride) < ctx->width)
    return TWEENER_E_INVALID;
  if (later->stride != earlier->stride) return TWEENER_E_INVALID;
  if (later->fourcc != earlier->fourcc) return TWEENER_E_INVALID;
  const uint32_t fourcc = later->fourcc;
  if (!KnownFourcc(fourcc)) return TWEENER_E_FORMAT;
  if (!ChromaStrideFits(fourcc, later->stride)) return TWEENER_E_INVALID;

  if (out) {
    if (out->plane[0]) {
      const TweenerResult r = TweenerCheckOutputPicture(ctx, fourcc, out);
      if (r != TWEENER_OK) return r;
    } else if (!KnownFourcc(out->fourcc) || out->fourcc != fourcc) {
      return TWEENER_E_FORMAT;
    }
    if (time < 0 || time > time_base || time_base <= 0) return TWEENER_E_INVALID;
    ctx->time_base = time_base;
    ctx->time = time;
    const int64_t q = int64_t(time) * 256 / time_base;
    ctx->timefraction_x256 = int32_t(q < 0 ? 0 : q > 255 ? 255 : q);
    if (!out->plane[0] && !ctx->accel_hooks.accel) {
      // Every earlier job must be finished before the picture is touched.
      ctx->control.wait_jobs_idle(ctx);
      const TweenerResult r = TweenerAllocInternalOutput(ctx, out);
      if (r < 0) return r;
      if (!ChromaStrideFits(out->fourcc, out->stride)) return TWEENER_E_INVALID;
    }
    memcpy(ctx->out_planes, out->plane, sizeof(ctx->out_planes));
    ctx->out_stride = out->stride;
    ctx->out_fourcc = out->fourcc;
    ctx->out_handle = out->handle;
    ctx->out_handle2 = out->handle2;
    ctx->out_field = out->field;
  } else {
    memset(ctx->out_planes, 0, sizeof(ctx->out_planes));
  }
  if (index < 0) return TWEENER_E_INVALID;

  memcpy(ctx->later_planes, later->plane, sizeof(ctx->later_planes));
  memcpy(ctx->earlier_planes, earlier->plane, sizeof(ctx->earlier_planes));
  ctx->src_stride = later->stride;
  ctx->src_fourcc = fourcc;
  ctx->later_handle = later->handle;
  ctx->earlier_handle = earlier->handle;
  ctx->later_handle2 = later->handle2;
  ctx->earlier_handle2 = earlier->handle2;
  ctx->flags = flags;
  TweenerSelectPrecision(ctx, precision);

  const TweenerResult result = ctx->control.process_step(ctx, index);
  if (out) {
    Export(ctx->cur_record, out->motion_current);
    Export(ctx->prev_record, out->motion_previous);
  }
  TweenerEndSimd(ctx->active);
  return result;
}
