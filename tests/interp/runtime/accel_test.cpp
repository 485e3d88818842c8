// The accelerator route with a test double of the hooks: the order of the
// calls for each outcome, what render is handed, the refusal of buffers and
// pictures that the task could not safely write, and the vector export.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>

#include "interp/runtime/render.h"
#include "render_rig.h"

namespace {

using namespace tweentest;

// The hooks of an outside accelerator. acquire_output and release_output
// carry no handle of their own, so the double is one per process; its calls
// may come from any worker thread.
struct AccelDouble {
  // Guards the call list, the buffer counter, both pointer lists and the copied render arguments.
  // It is not recursive, so a hook calls Record first and takes the lock itself only after Record
  // has returned.
  std::mutex mutex;
  std::vector<std::string> calls;
  bool lock_result = true, render_result = true, acquire_result = true;
  // What lock hands out: an offset from a 16-byte boundary, a pitch (0: the
  // fitting one), or no buffer at all.
  int misalign = 0, pitch = 0;
  bool null_buffer = false;
  // The acquired picture, and changes to its descriptor.
  Picture* output = nullptr;
  // Zero in either override means that Acquire passes on the value of the output picture itself.
  int32_t stride_override = 0;
  uint32_t fourcc_override = 0;
  // What render was given.
  TweenerFrameDesc later{}, earlier{}, out{};
  int32_t weights[2] = {};
  // Starts at -1, so a test that expects 0 or 1 also notices when render never ran.
  int32_t split = -1;
  // Export buffers, one per lock in turn, so that workers rendering at the
  // same time never share one.
  alignas(16) uint8_t buffers[8][4096];
  // Counts up without wrapping; Lock takes it modulo 8, so the ninth lock hands out the first
  // buffer again.
  int next_buffer = 0;
  // Null buffers are listed too, which lets the null case check that unlock received the same
  // null.
  std::vector<uint8_t*> locked, unlocked;

  void Record(const char* what) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(what);
  }
  // Joins the names with single blanks, as in "lock render unlock", so that a route compares as
  // one string.
  std::string Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    std::string s;
    for (const std::string& c : calls) s += (s.empty() ? "" : " ") + c;
    return s;
  }

  // Set by Hooks and read by the two output hooks, so the double whose Hooks ran last serves them.
  static AccelDouble* current;
  static bool Init(void*, int32_t, int32_t, int32_t) { return true; }
  static bool Lock(void* a, uint8_t** buf, int32_t* pitch) {
    AccelDouble* d = static_cast<AccelDouble*>(a);
    d->Record("lock");
    // The caller must clear both results before it asks for a buffer, so that a hook which leaves
    // them alone cannot hand back stale values.
    EXPECT_EQ(*buf, nullptr);
    EXPECT_EQ(*pitch, 0);
    // A refused lock adds nothing to the locked list, and the routes then expect no unlock.
    if (!d->lock_result) return false;
    std::lock_guard<std::mutex> lock(d->mutex);
    *buf = d->null_buffer ? nullptr : d->buffers[d->next_buffer++ % 8] + d->misalign;
    *pitch = d->pitch;
    d->locked.push_back(*buf);
    return true;
  }
  static void Unlock(void* a, uint8_t* buf) {
    AccelDouble* d = static_cast<AccelDouble*>(a);
    d->Record("unlock");
    std::lock_guard<std::mutex> lock(d->mutex);
    d->unlocked.push_back(buf);
  }
  static bool Acquire(TweenerFrameDesc* o) {
    AccelDouble* d = current;
    d->Record("acquire");
    if (!d->acquire_result) return false;
    // Copies the plane pointers of the test's own picture, so what the CPU route draws can be read
    // from that picture afterwards.
    for (int k = 0; k < 3; ++k) o->plane[k] = d->output->desc.plane[k];
    o->stride = d->stride_override ? d->stride_override : d->output->desc.stride;
    o->fourcc = d->fourcc_override ? d->fourcc_override : d->output->desc.fourcc;
    return true;
  }
  static void ReleaseOutput(TweenerFrameDesc* o) {
    current->Record("release");
    // The descriptor must come back with the plane that Acquire put into it.
    EXPECT_EQ(o->plane[0], current->output->desc.plane[0]);
  }
  static bool Render(void* a, uint8_t*, const TweenerFrameDesc* l, const TweenerFrameDesc* e,
                     const TweenerFrameDesc* o, const int32_t* w, int32_t split) {
    AccelDouble* d = static_cast<AccelDouble*>(a);
    d->Record("render");
    std::lock_guard<std::mutex> lock(d->mutex);
    // Keeps copies of what the pointers refer to, because the tests look at them after the call
    // has ended. No sample is written, so the given picture stays at its fill value even when
    // render reports success.
    d->later = *l;
    d->earlier = *e;
    d->out = *o;
    d->weights[0] = w[0];
    d->weights[1] = w[1];
    d->split = split;
    return d->render_result;
  }
  // The returned hooks point at this double, so it has to outlive any context created with them.
  // Without renders the three render hooks stay null, which leaves an accelerator that only
  // supplies output pictures.
  TweenerAccelHooks Hooks(bool renders = true) {
    current = this;
    TweenerAccelHooks h = {};
    h.accel = this;
    h.init = Init;
    h.acquire_output = Acquire;
    h.release_output = ReleaseOutput;
    if (renders) {
      h.lock = Lock;
      h.unlock = Unlock;
      h.render = Render;
    }
    return h;
  }
};
AccelDouble* AccelDouble::current = nullptr;

// With 8x8 blocks this makes a grid of 12 by 8 cells. At 16 bytes a cell, a row takes 192 bytes
// and the grid 1536, well within one 4096-byte export buffer.
constexpr int kW = 96, kH = 64;
constexpr uint32_t kAll = 0xFFFFFFFFu;

struct RouteCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture and change the double
  // through their argument alone.
  void (*setup)(AccelDouble&);
  uint32_t flags;
  bool renders;  // the hooks include lock, unlock and render
  const char* calls;
  bool not_rendered;
  bool cpu_drawn;  // the acquired picture holds the CPU route's picture
};

void Nothing(AccelDouble&) {}

// Two kinds of failure differ here. A lock or render that returns false falls back to an acquired
// picture drawn by the CPU, while an unusable buffer is unlocked at once and the picture is
// reported as not rendered, with no attempt to acquire one.
const RouteCase kRoutes[] = {
    {"rendered", Nothing, 0, true, "lock render", false, false},
    {"rendered_with_overlay", Nothing, TWEENER_FLAG_DRAW_VECTORS | TWEENER_FLAG_SPLIT_SCREEN, true,
     "lock render acquire release", false, false},
    {"declined", [](AccelDouble& d) { d.render_result = false; }, 0, true, "lock render unlock acquire release",
     false, true},
    {"not_locked", [](AccelDouble& d) { d.lock_result = false; }, 0, true, "lock acquire release", false, true},
    {"output_only", Nothing, 0, false, "acquire release", false, true},
    {"no_output_after_decline",
     [](AccelDouble& d) {
       d.render_result = false;
       d.acquire_result = false;
     },
     0, true, "lock render unlock acquire", true, false},
    {"no_output_unlocked",
     [](AccelDouble& d) {
       d.lock_result = false;
       d.acquire_result = false;
     },
     0, true, "lock acquire", true, false},
    {"buffer_misaligned", [](AccelDouble& d) { d.misalign = 4; }, 0, true, "lock unlock", true, false},
    {"buffer_null", [](AccelDouble& d) { d.null_buffer = true; }, 0, true, "lock unlock", true, false},
    {"pitch_short", [](AccelDouble& d) { d.pitch = 16 * 11; }, 0, true, "lock unlock", true, false},
    {"pitch_unaligned", [](AccelDouble& d) { d.pitch = 16 * 12 + 8; }, 0, true, "lock unlock", true, false},
    {"pitch_negative", [](AccelDouble& d) { d.pitch = -16 * 12; }, 0, true, "lock unlock", true, false},
    {"output_stride_short",
     [](AccelDouble& d) {
       // Render has to decline first, since the output picture is acquired before drawing only on
       // that path. The stride of 94 is below the width of 96, so the picture is released undrawn.
       d.render_result = false;
       d.stride_override = kW - 2;
     },
     0, true, "lock render unlock acquire release", true, false},
    {"output_format_other",
     [](AccelDouble& d) {
       d.render_result = false;
       d.fourcc_override = TWEENER_FOURCC_NV12;
     },
     0, true, "lock render unlock acquire release", true, false},
};

TEST(TweenerAccel, CallOrderForEachOutcome) {
  for (const RouteCase& c : kRoutes) {
    SCOPED_TRACE(c.name);
    AccelDouble d;
    // Set before the case's own setup, which may replace it: 16 * 11 = 176 is one cell short, and
    // 16 * 12 + 8 = 200 is long enough but not a multiple of 16.
    d.pitch = 16 * 12;  // grid of 12 columns
    c.setup(d);
    const TweenerAccelHooks hooks = d.Hooks(c.renders);
    RenderRig rig(kW, kH, kAll, &hooks);
    ASSERT_TRUE(rig.ctx);
    if (!(rig.ctx->cpu_word & kTweenerCpuSse2)) GTEST_SKIP() << "accelerators need SSE2";
    ASSERT_EQ(rig.ctx->grid_columns, 12);
    Picture later(kW, kH), earlier(kW, kH), given(kW, kH), acquired(kW, kH);
    later.Fill(200);
    earlier.Fill(100);
    given.Fill(77);
    acquired.Fill(77);
    d.output = &acquired;
    rig.job.out_handle = H(5);
    rig.job.out_handle2 = H(6);
    rig.Bind(later, earlier, given, 64, c.flags);
    rig.Render();
    EXPECT_EQ(d.Calls(), c.calls);
    // The lists are compared in order, pointer by pointer. They are left alone when nothing was
    // unlocked, because an accepted render keeps its buffer.
    if (!d.unlocked.empty()) EXPECT_EQ(d.unlocked, d.locked) << "unlock gives back the buffer lock gave";
    EXPECT_EQ(rig.job.flags, c.not_rendered ? TWEENER_NOT_RENDERED : 0u);
    // The CPU never draws into the picture the accelerator was given.
    EXPECT_EQ(*given.Luma(40, 40), 77);
    // Flat pictures: the CPU route's picture is the blend, 100 + (200 - 100) * 64 / 256.
    EXPECT_EQ(*acquired.Luma(40, 40), c.cpu_drawn ? 125 : 77);
    if (c.flags & TWEENER_FLAG_DRAW_VECTORS) {
      // Differs from the fill value 77, so the vectors were drawn into the acquired picture
      // although the accelerator had rendered the frame.
      EXPECT_EQ(*acquired.Luma(4, 4), 190);
      EXPECT_EQ(*acquired.Luma(6 * 8 - 2, 1), 77) << "no divider over the accelerator's picture";
    }
  }
}

TEST(TweenerAccel, RenderIsHandedThePicturesWeightsAndSplit) {
  for (uint32_t flags : {0u, uint32_t(TWEENER_FLAG_SPLIT_SCREEN)}) {
    AccelDouble d;
    d.pitch = 16 * 12;
    const TweenerAccelHooks hooks = d.Hooks();
    RenderRig rig(kW, kH, kAll, &hooks);
    ASSERT_TRUE(rig.ctx);
    if (!(rig.ctx->cpu_word & kTweenerCpuSse2)) GTEST_SKIP() << "accelerators need SSE2";
    // The strides and handles tell the pictures apart, so descriptors passed in the wrong order
    // would show.
    Picture later(kW, kH, TWEENER_FOURCC_YV12, 128, H(1)), earlier(kW, kH, TWEENER_FOURCC_YV12, 128, H(2));
    Picture out(kW, kH, TWEENER_FOURCC_YV12, 96);
    rig.w.later_handle = H(1);
    rig.w.earlier_handle = H(2);
    rig.w.later_handle2 = H(11);
    rig.w.earlier_handle2 = H(12);
    rig.job.out_handle = H(3);
    rig.job.out_handle2 = H(13);
    rig.Bind(later, earlier, out, 99, flags);
    rig.Render();
    EXPECT_EQ(d.split, flags ? 1 : 0);
    // Both weights carry the time fraction given to Bind.
    EXPECT_EQ(d.weights[0], 99);
    EXPECT_EQ(d.weights[1], 99);
    const struct {
      const TweenerFrameDesc& got;
      const Picture& pic;
      void *h, *h2;
    } descs[] = {{d.later, later, H(1), H(11)}, {d.earlier, earlier, H(2), H(12)}, {d.out, out, H(3), H(13)}};
    for (const auto& x : descs) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(x.got.plane[k], x.pic.desc.plane[k]);
      EXPECT_EQ(x.got.stride, x.pic.desc.stride);
      EXPECT_EQ(x.got.fourcc, TWEENER_FOURCC_YV12);
      EXPECT_EQ(x.got.handle, x.h);
      EXPECT_EQ(x.got.handle2, x.h2);
      EXPECT_EQ(x.got.motion_current, nullptr);
      EXPECT_EQ(x.got.field, 0);
    }
  }
}

// Workers enter the hooks at the same time, one picture each; every picture
// is rendered by the accelerator once and reported in order.
TEST(TweenerAccel, WorkersShareTheAccelerator) {
  SeamScope seams;
  // Has to be set before the context is created, so that four workers can be asked for on a
  // machine with fewer processors.
  TweenerTestingSeams().processor_count = 4;
  // Declared before the context, and therefore destroyed after it, since the hooks keep a pointer
  // to the double.
  AccelDouble d;
  d.pitch = 16 * 12;
  const TweenerAccelHooks hooks = d.Hooks();
  Recorder rec;
  const TweenerCallbacks cb = rec.callbacks();
  Context ctx(Tweener_Create(kW, kH, 0, kAll, 4, &cb, &hooks));
  ASSERT_TRUE(ctx);
  if (!ctx->accel_hooks.accel) GTEST_SKIP() << "accelerators need SSE2";
  Picture later(kW, kH), earlier(kW, kH);
  // Held by pointer, so a picture keeps its address while the vector grows and earlier frames may
  // still be in progress.
  std::vector<std::unique_ptr<Picture>> outs;
  for (int n = 0; n < 12; ++n) {
    outs.emplace_back(new Picture(kW, kH, TWEENER_FOURCC_YV12, 0, H(100 + n)));
    ASSERT_EQ(TWEENER_OK, Tweener_Process(ctx.get(), &later.desc, &earlier.desc, &outs.back()->desc, n % 7, 7,
                                          0, 0, 0));
  }
  // All workers must be done before the calls and events are counted.
  Tweener_Wait(ctx.get());
  const std::string calls = d.Calls();
  size_t locks = 0, renders = 0;
  // The search would also find the "lock" inside "unlock". The count of 12 therefore means 12
  // locks only together with the check below that no unlock happened.
  for (size_t at = 0; (at = calls.find("lock", at)) != std::string::npos; at += 4) ++locks;
  for (size_t at = 0; (at = calls.find("render", at)) != std::string::npos; at += 6) ++renders;
  EXPECT_EQ(locks, 12u);
  EXPECT_EQ(renders, 12u);
  EXPECT_EQ(calls.find("unlock"), std::string::npos);
  const std::vector<Event> ev = rec.Events();
  std::vector<void*> completed;
  for (const Event& e : ev)
    if (e.kind == 'c') {
      completed.push_back(e.handle);
      EXPECT_EQ(e.flags, 0u);
    }
  ASSERT_EQ(completed.size(), 12u);
  // Workers may finish in any order, but completion has to follow the order in which the pictures
  // were submitted.
  for (int n = 0; n < 12; ++n) EXPECT_EQ(completed[n], H(100 + n));
}

// 75 x 50 with 8x8 blocks: 9 whole blocks per row and 6 rows, a grid of
// 10 x 7 cells.
TEST(TweenerAccel, VectorExport) {
  AccelDouble d;
  const TweenerAccelHooks hooks = d.Hooks();
  RenderRig rig(75, 50, kAll, &hooks);
  ASSERT_TRUE(rig.ctx);
  if (!(rig.ctx->cpu_word & kTweenerCpuSse2)) GTEST_SKIP() << "accelerators need SSE2";
  ASSERT_EQ(rig.ctx->grid_columns, 10);
  ASSERT_EQ(rig.ctx->grid_rows, 7);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 9; ++c) {
      // Column 0 has x = 0 in both fields, to test the sign of zero. No other column gives a zero
      // x, as neither 7c = 30 nor 3c = 5 has a whole solution.
      rig.Prev(r, c) = {int16_t(c == 0 ? 0 : 7 * c - 30), int16_t(r - 3), 0};
      rig.Cur(r, c) = {int16_t(c == 0 ? 0 : 5 - 3 * c), int16_t(2 * r - 5), 0};
    }
  const int tf = 64;
  const int pitch = 16 * 11;  // one cell of padding per row
  for (bool split : {false, true}) {
    SCOPED_TRACE(split);
    rig.w.timefraction_x256 = tf;
    // The fill byte shows which bytes the export wrote. The 16 extra bytes leave room to move the
    // start to a 16-byte boundary: an address ending in 8 moves by 8, an aligned one by 0.
    std::vector<uint8_t> storage(pitch * 7 + 16, 0xAB);
    uint8_t* buffer = storage.data() + ((16 - uintptr_t(storage.data()) % 16) % 16);
    TweenerExportVectors(&rig.w, buffer, pitch, split);
    // With a split, vectors are exported for the first 5 of the 9 block columns and the rest
    // become zero cells.
    const int vc = split ? 5 : 9;
    for (int r = 0; r < 7; ++r) {
      for (int c = 0; c < 10; ++c) {
        SCOPED_TRACE(testing::Message() << "cell " << r << "," << c);
        float cell[4];
        std::memcpy(cell, buffer + r * pitch + 16 * c, 16);
        if (r < 6 && c < vc) {
          const MotionVectorEntry a = rig.Prev(r, c), b = rig.Cur(r, c);
          // The current vector is scaled by 64 - 256 = -192 and the previous one by 64, both over
          // 1024. In row 0, column 1, the x values 2 and -23 give -0.375 and -1.4375. The divisor
          // is a power of two and the products are small, so a float holds the results exactly and
          // they can be compared for equality.
          const double want[4] = {b.x * (tf - 256) / 1024.0, b.y * (tf - 256) / 1024.0, a.x * tf / 1024.0,
                                  a.y * tf / 1024.0};
          for (int k = 0; k < 4; ++k) EXPECT_EQ(double(cell[k]), want[k]) << k;
          if (b.x == 0) EXPECT_TRUE(std::signbit(cell[0])) << "0 times a negative scale is -0.0";
          if (a.x == 0) EXPECT_FALSE(std::signbit(cell[2]));
        } else {
          // Cells without a whole block must be written as +0.0 and not skipped, or the fill byte
          // would still be there.
          for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(cell[k], 0.0f);
            EXPECT_FALSE(std::signbit(cell[k]));
          }
        }
      }
      // Ten cells end at byte 160 of a 176-byte row; the export must leave the remaining 16 alone.
      for (int p = 160; p < pitch; ++p) EXPECT_EQ(buffer[r * pitch + p], 0xAB) << "padding of row " << r;
    }
  }
}

}  // namespace
