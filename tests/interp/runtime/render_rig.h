// A render task set up by hand: a context for its dispatch set, two motion
// fields the test writes, a worker record over the test's pictures and a
// render job, so that one task can be run and its picture checked against the
// rendering rules written out in the test.
#pragma once
#include <stdint.h>

#include <random>
#include <vector>

#include "interp/runtime/tweener_context.h"
#include "tweener_fixture.h"

namespace tweentest {

struct RenderRig {
  Context ctx;
  MotionFieldRecord prev{}, cur{};
  std::vector<MotionVectorEntry> prev_field, cur_field;
  TweenerRenderJob job{};
  TweenerWorker w{};

  RenderRig(int width, int height, uint32_t cpu_mask, const TweenerAccelHooks* hooks = nullptr) {
    ctx.reset(Tweener_Create(width, height, 0, cpu_mask, 1, nullptr, hooks));
    if (!ctx) return;
    prev = cur = ctx->records[0];
    const size_t entries = size_t(cur.height_b) * cur.stride_b;
    prev_field.assign(entries, MotionVectorEntry{});
    cur_field.assign(entries, MotionVectorEntry{});
    prev.field = prev_field.data();
    cur.field = cur_field.data();
    w.ctx = ctx.get();
    w.bimed_table = TweenerDspBlockTable(ctx->active, kDspBimedCall);
    w.job = &job;
    w.prev_record = &prev;
    w.cur_record = &cur;
  }

  MotionVectorEntry& Prev(int r, int c) { return prev_field[size_t(r) * prev.stride_b + c]; }
  MotionVectorEntry& Cur(int r, int c) { return cur_field[size_t(r) * cur.stride_b + c]; }

  // Vectors of up to `range` quarter pels in each component, some far
  // outside the picture.
  void RandomVectors(uint32_t seed, int range) {
    std::mt19937 rng(seed);
    for (int r = 0; r < cur.height_b; ++r)
      for (int c = 0; c < cur.width_b; ++c) {
        for (MotionVectorEntry* e : {&Prev(r, c), &Cur(r, c)}) {
          const bool outside = rng() % 16 == 0;
          e->x = int16_t(outside ? (rng() % 2 ? 4000 : -4000) : int(rng() % (2 * range + 1)) - range);
          e->y = int16_t(int(rng() % (2 * range + 1)) - range);
        }
      }
  }

  void Bind(Picture& later, Picture& earlier, Picture& out, int32_t tf, uint32_t flags) {
    for (int k = 0; k < 3; ++k) {
      w.later_planes[k] = later.desc.plane[k];
      w.earlier_planes[k] = earlier.desc.plane[k];
      w.out_planes[k] = out.desc.plane[k];
    }
    w.src_stride = later.desc.stride;
    w.src_fourcc = later.desc.fourcc;
    w.out_stride = out.desc.stride;
    w.out_fourcc = out.desc.fourcc;
    w.timefraction_x256 = tf;
    w.flags = flags;
    job.flags = 0;
  }

  void Render() { TweenerRenderInterpolatedFrame(&w); }
};

}  // namespace tweentest
