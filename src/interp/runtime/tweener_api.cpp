// The public functions: the context's creation and teardown, and the entry
// points that reach the frame step and the control operations.
#include <string.h>

#include <new>

#include "deinterlace/kdeint.h"
#include "interp/runtime/tweener_context.h"
#include "interp/api/tweener.h"

namespace {


// With lo <= hi, a v just below lo wraps to a huge unsigned value, so one comparison tests both
// ends.
bool InRange(int32_t v, int32_t lo, int32_t hi) { return uint32_t(v - lo) <= uint32_t(hi - lo); }

// Expects ctx->height already halved for field mode. At 1920x1080 with 16-pixel blocks, width_b is
// 120, height_b 67 (the last 8 pixel rows fill no whole block) and stride_b (120 + 67) & ~63 =
// 128.
void FillRecordGeometry(TweenerContext* ctx) {
  const uint8_t lg = ctx->block16 ? 4 : 3;
  const int32_t bs = 1 << lg;
  for (MotionFieldRecord& rec : ctx->records) {
    rec.log2_bw = rec.log2_bh = lg;
    rec.blockwidth = rec.blockheight = bs;
    rec.width_b = ctx->width >> lg;
    rec.height_b = ctx->height >> lg;
    // The smallest multiple of 64 with room for the two margin columns on
    // each side.
    rec.stride_b = (rec.width_b + 67) & ~63;
    rec.max_x = ctx->width - bs;
    rec.max_y = ctx->height - bs;
    rec.block_pixels = bs * bs;
  }
}

// One block for all seven fields and the row scratch: each field has a margin
// row above, two below and two margin entries to the left.
bool AllocMotionBlock(TweenerContext* ctx) {
  const MotionFieldRecord& r0 = ctx->records[0];
  const int64_t field_bytes =
      int64_t(r0.height_b + 3) * r0.stride_b * int64_t(sizeof(MotionVectorEntry));
  // Summed in 64 bits and capped below, because the allocator takes an int32_t size. The scratch
  // takes 16 bytes per column, a pair of 8-byte entries.
  const int64_t total = kTweenerRecords * field_bytes + 16 * int64_t(r0.stride_b);
  if (total > INT32_MAX) return false;
  ctx->motion_block = static_cast<uint8_t*>(Kdeint_AlignedMalloc(int32_t(total), 64));
  if (!ctx->motion_block) return false;
  memset(ctx->motion_block, 0, size_t(total));
  // 8 * stride_b bytes skip the margin row above and 16 more the two left margin entries, so row
  // -1 and column -2 stay inside the block.
  for (int k = 0; k < kTweenerRecords; ++k)
    ctx->records[k].field = reinterpret_cast<MotionVectorEntry*>(
        ctx->motion_block + k * field_bytes + 8 * r0.stride_b + 16);
  ctx->raw_record = &ctx->records[kTweenerRawRecord];
  ctx->row_scratch =
      reinterpret_cast<MotionVectorEntry*>(ctx->motion_block + kTweenerRecords * field_bytes + 32);
  return true;
}

// Checks an accelerator on an SSE2 processor and lets it set itself up.
bool AttachAccelerator(TweenerContext* ctx, const TweenerAccelHooks* hooks) {
  const int32_t lg = ctx->records[0].log2_bh;
  const int32_t b = 1 << lg;
  // Rounded up, unlike the records' whole-block counts: 1080 rows give 68 grid rows against a
  // height_b of 67.
  ctx->grid_columns = (ctx->width - 1 + b) >> lg;
  ctx->grid_rows = (ctx->height - 1 + b) >> lg;
  // The records' block size came from the full height, this one from the possibly halved height:
  // 1920x1080 in field mode compares 8 with 16 and is refused.
  if (Tweener_BlockSize(ctx->width, ctx->height) != b) return false;
  if (!hooks->accel || !hooks->init || !hooks->acquire_output || !hooks->release_output)
    return false;
  if (!hooks->init(hooks->accel, ctx->width, ctx->height, b)) return false;
  // Copied only after init succeeds, as a non-null accel_hooks.accel sends render tasks down the
  // accelerator route.
  ctx->accel_hooks = *hooks;
  return true;
}

}  // namespace

// Both limits must be exceeded: 1280x720 gets 16, 1280x576 gets 8.
extern "C" int32_t Tweener_BlockSize(int32_t width, int32_t height) {
  return width > 720 && height > 576 ? 16 : 8;
}

extern "C" TweenerContext* Tweener_Create(int32_t width, int32_t height, int32_t field_mode,
                                          uint32_t cpu_mask, int32_t threads,
                                          const TweenerCallbacks* callbacks,
                                          const TweenerAccelHooks* hooks) {
  void* memory = Kdeint_AlignedMalloc(int32_t(sizeof(TweenerContext)), 32);
  if (!memory) return nullptr;
  memset(memory, 0, sizeof(TweenerContext));
  TweenerContext* ctx = new (memory) TweenerContext();
  // First, so that Tweener_Destroy can always stop what was started.
  TweenerInstallControl(ctx);
  if (!InRange(width, TWEENER_MIN_WIDTH, TWEENER_MAX_WIDTH) ||
      !InRange(height, TWEENER_MIN_HEIGHT, TWEENER_MAX_HEIGHT)) {
    Tweener_Destroy(ctx);
    return nullptr;
  }
  ctx->width = width;
  ctx->height = height;
  ctx->field_mode = field_mode;
  ctx->block16 = Tweener_BlockSize(width, height) == 16;
  // Halved only after the range check and the block size choice, which use the full height; the
  // geometry below uses the field height.
  if (field_mode) ctx->height >>= 1;
  FillRecordGeometry(ctx);
  if (!AllocMotionBlock(ctx)) {
    Tweener_Destroy(ctx);
    return nullptr;
  }
  ctx->cpu_mask = cpu_mask;
  TweenerInitDspForCpu(ctx);
  ctx->threads = threads;
  if (callbacks) {
    ctx->callbacks = *callbacks;
    ctx->synchronous = 0;
  } else {
    ctx->synchronous = 1;
  }
  // Without SSE2 the hooks are ignored and creation goes on; with it, a refused accelerator fails
  // the creation. The word is the detected one, so cpu_mask does not decide this.
  if (hooks && (ctx->cpu_word & kTweenerCpuSse2) && !AttachAccelerator(ctx, hooks)) {
    Tweener_Destroy(ctx);
    return nullptr;
  }
  ctx->control.init_once(ctx);
  ctx->last_index = -2;
  if (ctx->control.start_threads(ctx) != 0) {
    Tweener_Destroy(ctx);
    return nullptr;
  }
  return ctx;
}

extern "C" TweenerResult Tweener_Process(TweenerContext* ctx, const TweenerFrameDesc* later,
                                         const TweenerFrameDesc* earlier, TweenerFrameDesc* out,
                                         int32_t time, int32_t time_base, int32_t index,
                                         uint32_t flags, int32_t precision) {
  if (!ctx) return TWEENER_E_INVALID;
  if (ctx->field_mode) return TWEENER_E_REFUSED;
  return TweenerProcessFrame(ctx, later, earlier, out, time, time_base, index, flags, precision);
}

extern "C" void Tweener_Flush(TweenerContext* ctx) {
  if (ctx) ctx->control.flush_jobs(ctx);
}

extern "C" void Tweener_Wait(TweenerContext* ctx) {
  if (ctx) ctx->control.wait_jobs_idle(ctx);
}

// Also takes down a half-built context from Tweener_Create. Threads stop first, since workers hold
// records whose fields lie in motion_block; the destructor is called by hand because the object
// was placed in aligned memory.
extern "C" void Tweener_Destroy(TweenerContext* ctx) {
  if (!ctx) return;
  ctx->control.stop_threads(ctx);
  Kdeint_AlignedFree(ctx->internal_output);
  Kdeint_AlignedFree(ctx->motion_block);
  ctx->~TweenerContext();
  Kdeint_AlignedFree(ctx);
}
