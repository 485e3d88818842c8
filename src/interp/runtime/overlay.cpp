// The three overlays of a render task, drawn into its output luma plane.
#include <stddef.h>

#include "interp/runtime/overlay.h"
#include "interp/runtime/tweener_context.h"

namespace {

// Draws debug information over a rendered frame, using the primitives of the drawing code on the
// worker's output luma plane. The vector and text overlays read the motion records that the task
// holds, so they must run before the worker releases them. Geometry comes from the current record,
// and the statistics text is gathered in a fixed buffer before it is drawn in one go.
constexpr uint8_t kVectorValue = 190;
constexpr uint8_t kTextColour = 255;
constexpr int32_t kTextBuffer = 2048;
constexpr int32_t kTextX = 20, kTextY = 20;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Appends to the text; a line that does not fit leaves what came before.
struct TextBuilder {
  char text[kTextBuffer];
  int32_t used = 0;
  TextBuilder() { text[0] = '\0'; }
  template <class... Args>
  void Add(const char* format, Args... args) {
    // Each call writes at the end of the text so far, NUL included in the space left. After a
    // failure `used` stays put, so a later, shorter line can still be added there.
    const int32_t n = TweenerFormatText(text + used, kTextBuffer - used, format, args...);
    if (n < 0) {
      text[used] = '\0';
      return;
    }
    used += n;
  }
};

}  // namespace

void TweenerDrawMotionVectors(TweenerWorker* w) {
  const MotionFieldRecord* cur = w->cur_record;
  uint8_t* plane = w->out_planes[0];
  const ptrdiff_t stride = w->out_stride;
  const int32_t bw = cur->blockwidth, bh = cur->blockheight;
  for (int32_t r = 0; r < cur->height_b; ++r) {
    for (int32_t c = 0; c < cur->width_b; ++c) {
      const int32_t bx = c * bw, by = r * bh;
      uint8_t* centre = plane + ptrdiff_t(by + bh / 2) * stride + (bx + bw / 2);
      // The cross reaches one pixel each way from the centre, so blocks must be at least 3x3 to
      // contain it.
      centre[0] = centre[-1] = centre[1] = centre[-stride] = centre[stride] = kVectorValue;
      const MotionVectorEntry& v = cur->field[r * cur->stride_b + c];
      // TweenerDrawLine does not clip, so the displaced block is clamped into the picture first.
      // Vectors are in quarter pixels: with bx = 16, v.x = -100 means -25 pixels, the position -9
      // becomes 0, and dx is -16.
      const int32_t dx = Clamp(bx + (v.x >> 2), 0, cur->max_x) - bx;
      const int32_t dy = Clamp(by + (v.y >> 2), 0, cur->max_y) - by;
      TweenerDrawLine(centre, w->out_stride, dx, dy, kVectorValue);
    }
  }
}

void TweenerDrawStats(TweenerWorker* w) {
  const TweenerContext* ctx = w->ctx;
  const MotionFieldRecord* cur = w->cur_record;
  const MotionFieldRecord* prev = w->prev_record;
  const int32_t blocks = cur->width_b * cur->height_b;
  TextBuilder t;
  t.Add("width: %i, height: %i, stride_input: %i, stride_output: %i,\n", ctx->width, ctx->height,
        w->src_stride, w->out_stride);
  t.Add("width_b: %i, height_b: %i, stride_b: %i, blockwidth: %i, blockheight: %i,\n", cur->width_b,
        cur->height_b, cur->stride_b, cur->blockwidth, cur->blockwidth);
  // The time base is the task's own copy: the client may be on its next call.
  t.Add("index: %04i, time: %04i, time_base: %04i, timefraction_x256: %03i,\n", w->index, w->time,
        w->time_base, w->timefraction_x256);
  // The counters come from the previous record, one estimate behind the geometry above. The
  // product is formed in 64 bits: 30 of 120 blocks gives 25%.
  t.Add("num_bad_blocks: %04i, sum_SAD: %i, num_mode1: %i%%", prev->num_bad_blocks, prev->sum_SAD,
        blocks > 0 ? int32_t(int64_t(prev->num_mode1) * 100 / blocks) : 0);
  TweenerDrawText(w->out_planes[0], w->out_stride, cur->max_x, cur->max_y, kTextX, kTextY, t.text,
                  kTextColour);
}

void TweenerDrawSplitDivider(TweenerWorker* w) {
  const TweenerContext* ctx = w->ctx;
  // The divider sits on a block boundary: 45 blocks of width 16 give m = 352, and columns 350 to
  // 353 turn black.
  const int32_t m = (w->cur_record->width_b / 2) * w->cur_record->blockwidth;
  TweenerFillRect(w->out_planes[0], w->out_stride, ctx->width, ctx->height, m - 2, 0, m + 2,
                  ctx->height, 0);
}
