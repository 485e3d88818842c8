// Workers, render jobs and the completion thread: order and count of the
// callbacks, flushes, teardown of fully and partly started contexts, worker
// and job counts, and the timer period.
#include <gtest/gtest.h>

#include <thread>

#include "interp/runtime/motion_search.h"
#include "tweener_fixture.h"

namespace {

using namespace tweentest;

constexpr int kW = 96, kH = 64;

// One frame pair and an output picture per job; later handle n, out handle
// 100 + n.
struct Job {
  Picture later, earlier, out;
  explicit Job(int n) : later(kW, kH, TWEENER_FOURCC_YV12, 0, H(n)), earlier(kW, kH), out(kW, kH, TWEENER_FOURCC_YV12, 0, H(100 + n)) {}
};

// An asynchronous context of n workers on n processors, with its recorder.
// Held tasks are let through before the context goes.
struct Async {
  SeamScope seams;
  Recorder rec;
  TweenerCallbacks cb;
  Context ctx;
  explicit Async(int workers) : cb(rec.callbacks()) {
    TweenerTestingSeams().processor_count = workers;
    ctx.reset(Tweener_Create(kW, kH, 0, 0, workers, &cb, nullptr));
  }
  ~Async() {
    rec.LetAll();
    ctx.reset();
  }
};

TweenerResult Submit(TweenerContext* ctx, Job& j, int32_t index, uint32_t flags = 0) {
  return Tweener_Process(ctx, &j.later.desc, &j.earlier.desc, &j.out.desc, 1, 2, index, flags, 0);
}

size_t Position(const std::vector<Event>& ev, char kind, void* handle) {
  for (size_t i = 0; i < ev.size(); ++i)
    if (ev[i].kind == kind && ev[i].handle == handle) return i;
  return SIZE_MAX;
}

size_t Occurrences(const std::vector<Event>& ev, char kind, void* handle) {
  size_t n = 0;
  for (const Event& e : ev) n += e.kind == kind && e.handle == handle;
  return n;
}

// complete comes in submission order, once, after the job's release, even
// when later jobs finish rendering first.
TEST(TweenerJobs, CompletionOrder) {
  Async as(4);
  Recorder& rec = as.rec;
  TweenerContext* ctx = as.ctx.get();
  ASSERT_TRUE(ctx);
  std::vector<std::unique_ptr<Job>> jobs;
  for (int n = 1; n <= 5; ++n) jobs.emplace_back(new Job(n));
  for (int n = 1; n <= 3; ++n) rec.Hold(H(100 + n));
  for (int n = 1; n <= 5; ++n) ASSERT_EQ(Submit(ctx, *jobs[n - 1], 0), TWEENER_OK);
  rec.WaitFor('r', 2);  // jobs 4 and 5 have rendered
  EXPECT_EQ(rec.Count('c'), 0u) << "nothing completes before job 1";
  for (int n : {3, 2, 1}) rec.Let(H(100 + n));
  Tweener_Wait(ctx);

  const std::vector<Event> ev = rec.Events();
  size_t last = 0;
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Occurrences(ev, 'c', H(100 + n)), 1u);
    EXPECT_EQ(Occurrences(ev, 'r', H(n)), 1u);
    const size_t c = Position(ev, 'c', H(100 + n));
    EXPECT_LT(Position(ev, 'r', H(n)), c);
    if (n > 1) EXPECT_GT(c, last);
    last = c;
    EXPECT_EQ(ev[c].flags, 0u);
    EXPECT_FALSE(ev[c].on_caller);
  }
}

// A task keeps the times of its own call, though the next call changes the
// context's while the task still waits to render.
TEST(TweenerJobs, TaskKeepsItsOwnTimes) {
  Async as(2);
  Recorder& rec = as.rec;
  TweenerContext* ctx = as.ctx.get();
  ASSERT_TRUE(ctx);
  Job a(1), b(2);
  rec.Hold(H(101));
  ASSERT_EQ(Tweener_Process(ctx, &a.later.desc, &a.earlier.desc, &a.out.desc, 1, 2, 0, 0, 0), TWEENER_OK);
  ASSERT_EQ(Tweener_Process(ctx, &b.later.desc, &b.earlier.desc, &b.out.desc, 3, 4, 0, 0, 0), TWEENER_OK);
  rec.WaitFor('r', 1);
  rec.Let(H(101));
  Tweener_Wait(ctx);
  const std::vector<TaskSeen> tasks = rec.Tasks();
  ASSERT_EQ(tasks.size(), 2u);
  for (const TaskSeen& t : tasks) {
    const bool first = t.out_handle == H(101);
    EXPECT_EQ(t.time, first ? 1 : 3);
    EXPECT_EQ(t.time_base, first ? 2 : 4);
    EXPECT_EQ(t.timefraction_x256, first ? 128 : 192);
  }
}

TEST(TweenerJobs, StepWithoutOutputReleasesBeforeReturning) {
  Async as(2);
  Recorder& rec = as.rec;
  TweenerContext* ctx = as.ctx.get();
  ASSERT_TRUE(ctx);
  Job j(1);
  ASSERT_EQ(Tweener_Process(ctx, &j.later.desc, &j.earlier.desc, nullptr, 0, 0, 0, 0, 0), TWEENER_OK);
  const std::vector<Event> ev = rec.Events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, 'r');
  EXPECT_TRUE(ev[0].on_caller);
  Tweener_Wait(ctx);
  EXPECT_EQ(rec.Count('c'), 0u);
}

// A dropped picture is not rendered, reports bit 0, and its inputs are
// released all the same.
TEST(TweenerJobs, DroppedPictureCompletesUnrendered) {
  Async as(1);
  Recorder& rec = as.rec;
  TweenerContext* ctx = as.ctx.get();
  ASSERT_TRUE(ctx);
  Job j(1);
  ASSERT_EQ(Submit(ctx, j, 0, TWEENER_FLAG_DROP | TWEENER_FLAG_DRAW_STATS), TWEENER_OK);
  Tweener_Wait(ctx);
  const std::vector<Event> ev = rec.Events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].kind, 'r');
  EXPECT_EQ(ev[1].kind, 'c');
  EXPECT_EQ(ev[1].flags, TWEENER_NOT_RENDERED);
}

// Only completions that run while the flush runs carry bit 0; afterwards the
// motion estimate starts afresh even for the index it had.
TEST(TweenerJobs, FlushMarksOnlyItsOwnCompletions) {
  Async as(2);
  Recorder& rec = as.rec;
  TweenerContext* ctx = as.ctx.get();
  ASSERT_TRUE(ctx);
  Job a(1), b(2), c(3);
  ASSERT_EQ(Submit(ctx, a, 7), TWEENER_OK);
  rec.WaitFor('c', 1);
  rec.Hold(H(102));
  ASSERT_EQ(Submit(ctx, b, 7), TWEENER_OK);
  std::thread flusher([&] { Tweener_Flush(ctx); });
  while (!ctx->flushing.load()) std::this_thread::yield();
  rec.Let(H(102));
  flusher.join();
  EXPECT_EQ(ctx->last_index, -2);
  ASSERT_EQ(Submit(ctx, c, 7), TWEENER_OK);
  Tweener_Wait(ctx);
  const std::vector<Event> ev = rec.Events();
  EXPECT_EQ(ev[Position(ev, 'c', H(101))].flags, 0u);
  EXPECT_EQ(ev[Position(ev, 'c', H(102))].flags, TWEENER_NOT_RENDERED);
  EXPECT_EQ(ev[Position(ev, 'c', H(103))].flags, 0u);
  // Two passes from a zero random state: the pair was estimated afresh.
  uint32_t r = 0;
  for (int i = 0; i < 2 * (kW / 8) * (kH / 8); ++i) r = r * 1664525u + 1013904223u;
  EXPECT_EQ(ctx->random_state, r);
}

// Destroy waits for the jobs in flight and reports each of them normally.
TEST(TweenerJobs, DestroyReportsEveryJobInFlight) {
  SeamScope seams;
  TweenerTestingSeams().processor_count = 3;
  Recorder rec;
  TweenerCallbacks cb = rec.callbacks();
  TweenerContext* ctx = Tweener_Create(kW, kH, 0, 0, 3, &cb, nullptr);
  ASSERT_TRUE(ctx);
  std::vector<std::unique_ptr<Job>> jobs;
  for (int n = 1; n <= 3; ++n) {
    jobs.emplace_back(new Job(n));
    rec.Hold(H(100 + n));
    ASSERT_EQ(Submit(ctx, *jobs.back(), n), TWEENER_OK);
  }
  std::thread destroyer([&] { Tweener_Destroy(ctx); });
  rec.LetAll();
  destroyer.join();
  const std::vector<Event> ev = rec.Events();
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(Occurrences(ev, 'r', H(n)), 1u) << n;
    ASSERT_EQ(Occurrences(ev, 'c', H(100 + n)), 1u) << n;
    EXPECT_EQ(ev[Position(ev, 'c', H(100 + n))].flags, 0u) << n;
  }
}

// Without callbacks a step returns with its picture rendered.
TEST(TweenerJobs, SynchronousStepReturnsRendered) {
  SeamScope seams;
  static int rendered;
  rendered = 0;
  TweenerTestingSeams().render = [](TweenerWorker*, void*) { ++rendered; };
  Context ctx(Tweener_Create(kW, kH, 0, 0, 2, nullptr, nullptr));
  Job j(1);
  ASSERT_EQ(Submit(ctx.get(), j, 0), TWEENER_OK);
  EXPECT_EQ(rendered, 1);
}

TEST(TweenerJobs, WorkerAndJobCounts) {
  SeamScope seams;
  struct Case {
    int32_t threads, processors, workers;
  } cases[] = {{-1, 8, 4}, {0, 8, 1}, {3, 2, 2}, {100, 8, 4}, {100, 2, 2}, {-5, 1, 1}, {2, 4, 2}};
  for (const Case& c : cases) {
    TweenerTestingSeams().processor_count = c.processors;
    Context ctx(Tweener_Create(kW, kH, 0, 0, c.threads, nullptr, nullptr));
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->worker_count, c.workers) << c.threads << " on " << c.processors;
    EXPECT_EQ(ctx->job_count, c.workers + 8) << c.threads << " on " << c.processors;
    EXPECT_EQ(ctx->free_jobs->count, c.workers + 8);
    EXPECT_EQ(ctx->idle_workers->count, c.workers);
    EXPECT_EQ(ctx->record_pool->count, 6);
  }
}

// The 1 ms timer period is held for the context's life and given back once;
// a refused period is not given back.
TEST(TweenerJobs, TimerPeriod) {
  SeamScope seams;
  TweenerTestSeams& s = TweenerTestingSeams();
  s.replace_time_begin = 1;
  for (uint32_t result : {0u, 97u}) {
    s.time_begin_calls = s.time_end_calls = 0;
    s.time_begin_result = result;
    TweenerContext* ctx = Tweener_Create(kW, kH, 0, 0, 1, nullptr, nullptr);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->timer_period, result == 0 ? 1 : 0);
    Tweener_Destroy(ctx);
    EXPECT_EQ(s.time_begin_calls, 1);
    EXPECT_EQ(s.time_end_calls, result == 0 ? 1 : 0);
  }
  // A creation refused before the start neither raises nor ends the period.
  s.time_begin_calls = s.time_end_calls = 0;
  EXPECT_EQ(Tweener_Create(10, 10, 0, 0, 1, nullptr, nullptr), nullptr);
  EXPECT_EQ(s.time_begin_calls + s.time_end_calls, 0);
}

// A start that fails at any of its steps leaves a context that the one
// teardown takes apart: creation returns null, started threads end, and the
// timer period is given back exactly when it was raised.
TEST(TweenerJobs, EveryFailedStartTearsDown) {
  SeamScope seams;
  TweenerTestSeams& s = TweenerTestingSeams();
  s.replace_time_begin = 1;
  for (int32_t processors : {1, 2}) {
    for (uint32_t begin : {0u, 5u}) {
      int step = 1;
      for (;; ++step) {
        TweenerResetTestSeams();
        s.replace_time_begin = 1;
        s.time_begin_result = begin;
        s.processor_count = processors;
        s.fail_start_at = step;
        TweenerContext* ctx = Tweener_Create(kW, kH, 0, 0, -1, nullptr, nullptr);
        if (ctx) {
          Tweener_Destroy(ctx);
          break;
        }
        EXPECT_EQ(s.time_begin_calls, 1) << step;
        EXPECT_EQ(s.time_end_calls, begin == 0 ? 1 : 0) << step;
        ASSERT_LT(step, 200);
      }
      // workers, idle queue, per worker condition, mutex and thread, pool,
      // jobs, two job queues, per job condition and mutex, completion thread
      const int32_t jobs = processors + 8;
      EXPECT_EQ(step - 1, 1 + 1 + 3 * processors + 1 + 1 + 2 + 2 * jobs + 1) << processors;
    }
  }
}

// Paints the task's picture from everything the task copied: both sources,
// its time, and the two motion fields it holds.
void Paint(TweenerWorker* w, void*) {
  const TweenerContext* ctx = w->ctx;
  const int tf = w->timefraction_x256;
  const MotionFieldRecord* cur = w->cur_record;
  const MotionFieldRecord* prev = w->prev_record;
  for (int y = 0; y < ctx->height; ++y)
    for (int x = 0; x < ctx->width; ++x) {
      const int a = w->earlier_planes[0][y * w->src_stride + x], b = w->later_planes[0][y * w->src_stride + x];
      const int r = y >> cur->log2_bh, c = x >> cur->log2_bw;
      int v = a + (((b - a) * tf) >> 8);
      if (r < cur->height_b && c < cur->width_b) {
        const MotionVectorEntry m = cur->field[r * cur->stride_b + c];
        const MotionVectorEntry p = prev->field[r * prev->stride_b + c];
        v += m.x * 3 + m.y * 5 + p.x * 7 + p.y * 11;
      }
      w->out_planes[0][y * w->out_stride + x] = uint8_t(v);
    }
}

// The pictures of a run of pairs, three outputs per pair, do not depend on
// how many workers render them.
TEST(TweenerJobs, OutputDoesNotDependOnWorkerCount) {
  SeamScope seams;
  const int pairs = 4, per_pair = 3;
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f <= pairs; ++f) {
    // A pan of a texture, two pixels right and one down per frame.
    const std::vector<uint8_t> t = Texture(kW + 2 * pairs, kH + pairs, 11);
    std::vector<uint8_t> frame(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) frame[y * kW + x] = t[(y + pairs - f) * (kW + 2 * pairs) + x + 2 * (pairs - f)];
    frames.push_back(frame);
  }
  std::vector<std::vector<uint8_t>> reference;
  for (int workers = 1; workers <= 4; ++workers) {
    SCOPED_TRACE(workers);
    TweenerTestingSeams().processor_count = 4;
    Recorder none;  // counts callbacks; its own render hook is replaced below
    TweenerTestingSeams().render = Paint;
    TweenerCallbacks cb = none.callbacks();
    Context ctx(Tweener_Create(kW, kH, 0, 0, workers, &cb, nullptr));
    ASSERT_TRUE(ctx);
    std::vector<std::unique_ptr<Picture>> sources, outputs;
    for (int f = 0; f <= pairs; ++f) {
      sources.emplace_back(new Picture(kW, kH));
      std::copy(frames[f].begin(), frames[f].end(), sources.back()->bytes.begin());
    }
    for (int p = 0; p < pairs; ++p)
      for (int k = 0; k < per_pair; ++k) {
        outputs.emplace_back(new Picture(kW, kH));
        ASSERT_EQ(Tweener_Process(ctx.get(), &sources[p + 1]->desc, &sources[p]->desc, &outputs.back()->desc,
                                  k + 1, per_pair + 1, p, 0, 0),
                  TWEENER_OK);
      }
    Tweener_Wait(ctx.get());
    EXPECT_EQ(none.Count('c'), size_t(pairs * per_pair));
    for (size_t i = 0; i < outputs.size(); ++i) {
      if (workers == 1) reference.push_back(outputs[i]->bytes);
      else EXPECT_EQ(outputs[i]->bytes, reference[i]) << "picture " << i;
    }
  }
}

}  // namespace
