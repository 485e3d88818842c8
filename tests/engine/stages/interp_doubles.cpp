/*
 * Doubles of the two interpolators, which record every accepted call in one shared log and write a
 * single luma byte derived from the phase instead of rendering. The motion-compensated one queues
 * its jobs to a render thread, which gives the inputs back and then reports the output through the
 * callbacks. The high-quality one finishes inside the call. The log's gate can hold the render
 * thread, so that a test can keep jobs in flight. The log and each context have their own mutex,
 * and the render thread drops the context's before it takes the log's.
 */
#include "interp_doubles.h"

#include <atomic>
#include <deque>
#include <thread>

namespace stagetest {

namespace {

struct Job {
  void* later;
  void* earlier;
  uint8_t* outLuma;  // null: an estimate only
  void* output;
  uint8_t mark;
};

std::thread::id g_callerThread;

}  // namespace

// Opens the gate as well, so that a gate closed by one test does not hold the jobs of the next.
void InterpLog::Reset() {
  std::lock_guard<std::mutex> lock(mutex);
  calls.clear();
  outstanding.clear();
  overReleases = 0;
  completed.clear();
  completeFlags.clear();
  callbackOnCallerThread = 0;
  gateOpen = true;
  created = destroyed = waits = flushes = hqCreated = hqDestroyed = 0;
  hqStride = 0;
}

// Closing the gate stops the next job that reaches it, not one that has already passed.
void InterpLog::SetGate(bool open) {
  std::lock_guard<std::mutex> lock(mutex);
  gateOpen = open;
  changed.notify_all();
}

// This is a net sum: one handle owed and another released once too often add up to 0.
// Over-releases are counted separately for that reason.
int InterpLog::Outstanding() {
  std::lock_guard<std::mutex> lock(mutex);
  int n = 0;
  for (const auto& e : outstanding) n += e.second;
  return n;
}

InterpLog& Log() {
  static InterpLog log;
  return log;
}

// Maps the phase to 0..255, rounding down: 1/2 gives 127. Phases outside the range are clamped, so
// 3/2 gives 255, and the product is taken in 64 bits because a large phase times 255 can exceed
// 32.
uint8_t RenderedMark(int32_t phase, int32_t denominator) {
  if (denominator <= 0) return 0;
  const int64_t m = int64_t(phase) * 255 / denominator;
  return uint8_t(m < 0 ? 0 : m > 255 ? 255 : m);
}

}  // namespace stagetest

using stagetest::Job;
using stagetest::Log;

// The motion-compensated double: one render thread fed in submission order.
// Its own type behind the opaque handle, so that it cannot collide with the
// real interpolator's context, which the engine links.
struct DoubleTweener {
  TweenerCallbacks callbacks;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Job> jobs;
  // Set while a job is out of the queue but not finished; an empty queue alone does not mean idle.
  bool busy = false;
  // Atomic because the flushing thread sets it without the mutex under which the gate's wait reads
  // it.
  std::atomic<bool> flushing{false};
  bool stop = false;
  std::thread thread;

  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || !jobs.empty(); });
      // Stopping takes effect only once the queue is empty, so every queued job still gives its
      // inputs back.
      if (jobs.empty()) return;
      Job job = jobs.front();
      jobs.pop_front();
      busy = true;
      // Unlocked while the job runs, so that more jobs can be submitted while this one waits at
      // the gate.
      lock.unlock();
      {
        // A closed gate holds the job, as a slow render would, until opened
        // or flushed.
        std::unique_lock<std::mutex> logLock(Log().mutex);
        Log().changed.wait(logLock, [&] { return Log().gateOpen || Flushing(); });
      }
      // Read once, so that the picture, the logged flag and the flag given to the callback agree.
      const bool discard = Flushing();
      if (job.outLuma && !discard) job.outLuma[0] = job.mark;
      const bool onCaller = std::this_thread::get_id() == stagetest::g_callerThread;
      // The inputs go back even for a discarded job, and for an estimate this is the only
      // callback.
      callbacks.release(callbacks.user, job.later, job.earlier);
      if (job.output) {
        {
          std::lock_guard<std::mutex> logLock(Log().mutex);
          Log().completed.push_back(job.output);
          Log().completeFlags.push_back(discard ? TWEENER_NOT_RENDERED : 0);
          if (onCaller) ++Log().callbackOnCallerThread;
        }
        callbacks.complete(callbacks.user, job.output, discard ? TWEENER_NOT_RENDERED : 0);
      }
      lock.lock();
      // Cleared only after the callbacks, so whoever waits for idle knows that they have returned.
      busy = false;
      changed.notify_all();
    }
  }
  bool Flushing() const { return flushing.load(); }
  void WaitIdle(std::unique_lock<std::mutex>& lock) {
    changed.wait(lock, [&] { return jobs.empty() && !busy; });
  }
};

namespace {

// Counts a handle's reference owed by the release callback.
void Owe(void* handle) {
  std::lock_guard<std::mutex> lock(Log().mutex);
  ++Log().outstanding[handle];
}

// The callbacks as the stage passed them. They are global because the release callback receives no
// context from which to find them.
TweenerCallbacks g_realCallbacks;

// Counts the two handles one by one, so a frame used as both later and earlier is owed and
// released twice. The log is unlocked before the real release runs.
int CountingRelease(void* user, void* later, void* earlier) {
  {
    std::lock_guard<std::mutex> lock(Log().mutex);
    for (void* h : {later, earlier}) {
      int& n = Log().outstanding[h];
      if (n <= 0) ++Log().overReleases;
      --n;
    }
  }
  return g_realCallbacks.release(user, later, earlier);
}

DoubleTweener* Of(TweenerContext* c) { return reinterpret_cast<DoubleTweener*>(c); }

TweenerContext* DoubleCreate(int32_t width, int32_t height, int32_t fieldMode, uint32_t,
                             int32_t, const TweenerCallbacks* callbacks,
                             const TweenerAccelHooks*) {
  // 64x48 is the smallest size accepted; a 32x32 frame gets no context.
  if (width < 64 || width > 8192 || height < 48 || height > 8192 || fieldMode != 0 || !callbacks)
    return nullptr;
  DoubleTweener* c = new DoubleTweener();
  g_realCallbacks = *callbacks;
  c->callbacks = *callbacks;
  // Must be in place before the thread starts, since the thread reads the callbacks without a
  // lock.
  c->callbacks.release = CountingRelease;
  c->thread = std::thread([c] { c->Run(); });
  std::lock_guard<std::mutex> lock(Log().mutex);
  ++Log().created;
  return reinterpret_cast<TweenerContext*>(c);
}

bool GoodDesc(const TweenerFrameDesc* d) {
  return d && d->plane[0] && d->fourcc == TWEENER_FOURCC_YV12 && d->field == 0;
}

int32_t DoubleProcess(TweenerContext* handle, const TweenerFrameDesc* later,
                      const TweenerFrameDesc* earlier, TweenerFrameDesc* output,
                      int32_t phase, int32_t denominator, int32_t pairIndex, uint32_t, int32_t) {
  DoubleTweener* c = Of(handle);
  if (!c) return -2;
  // Refused before anything is logged or owed, so a failed call leaves no reference to give back.
  if (!GoodDesc(later) || !GoodDesc(earlier) || (output && !GoodDesc(output))) return -3;
  stagetest::g_callerThread = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> lock(Log().mutex);
    Log().calls.push_back({phase, denominator, pairIndex, output != nullptr});
  }
  // Counted before the job is queued; otherwise the render thread could release first and appear
  // to over-release.
  Owe(later->handle);
  Owe(earlier->handle);
  Job job = {later->handle, earlier->handle, output ? output->plane[0] : nullptr,
             output ? output->handle : nullptr, stagetest::RenderedMark(phase, denominator)};
  std::lock_guard<std::mutex> lock(c->mutex);
  c->jobs.push_back(job);
  c->changed.notify_all();
  return 0;
}

void DoubleFlush(TweenerContext* handle) {
  DoubleTweener* c = Of(handle);
  // The flag is raised before the log's mutex is taken for the wake-up, so a job about to wait at
  // the gate either sees it or is woken. It drops again only when the context is idle, so that
  // every queued job is discarded.
  c->flushing = true;
  {
    // Wakes a job held at the gate.
    std::lock_guard<std::mutex> logLock(Log().mutex);
    Log().changed.notify_all();
  }
  {
    std::unique_lock<std::mutex> lock(c->mutex);
    c->WaitIdle(lock);
  }
  c->flushing = false;
  std::lock_guard<std::mutex> logLock(Log().mutex);
  ++Log().flushes;
}

// Jobs are rendered, not discarded; with the gate closed this blocks until another thread opens
// it.
void DoubleWait(TweenerContext* handle) {
  DoubleTweener* c = Of(handle);
  {
    std::unique_lock<std::mutex> lock(c->mutex);
    c->WaitIdle(lock);
  }
  std::lock_guard<std::mutex> logLock(Log().mutex);
  ++Log().waits;
}

void DoubleDestroy(TweenerContext* handle) {
  DoubleTweener* c = Of(handle);
  if (!c) return;
  {
    std::lock_guard<std::mutex> lock(c->mutex);
    c->stop = true;
    c->changed.notify_all();
  }
  // A job held at a closed gate would never finish, and the join would hang.
  Log().SetGate(true);
  c->thread.join();
  delete c;
  std::lock_guard<std::mutex> lock(Log().mutex);
  ++Log().destroyed;
}

}  // namespace

// The high-quality double: synchronous, refuses any FOURCC but YV12 and NV12.
struct MciHqContext {
  int32_t stride;
};

namespace {

MciHqContext* HqCreate(int32_t width, int32_t height, int32_t stride, uint32_t, uint32_t fourcc) {
  if ((fourcc != MCIHQ_FOURCC_YV12 && fourcc != MCIHQ_FOURCC_NV12) || width <= 0 || height <= 0)
    return nullptr;
  std::lock_guard<std::mutex> lock(Log().mutex);
  ++Log().hqCreated;
  Log().hqStride = stride;
  return new MciHqContext{stride};
}

void HqProcess(MciHqContext*, uint8_t* outY, uint8_t*, uint8_t*, int32_t, int32_t phase,
               int32_t denominator, const uint8_t* earlierY, const uint8_t*, const uint8_t*,
               const uint8_t* laterY, const uint8_t*, const uint8_t*, int32_t pairIndex) {
  outY[0] = stagetest::RenderedMark(phase, denominator);
  // Compares plane addresses, not contents, to record whether one frame served as both inputs.
  std::lock_guard<std::mutex> lock(Log().mutex);
  Log().calls.push_back({phase, denominator, pairIndex, true, earlierY == laterY});
}

void HqDestroy(MciHqContext* c) {
  if (!c) return;
  delete c;
  std::lock_guard<std::mutex> lock(Log().mutex);
  ++Log().hqDestroyed;
}

// Filled by position: five entries for the motion-compensated interpolator, then three for the
// high-quality one.
const FrcInterpolators kDoubles = {DoubleCreate, DoubleProcess, DoubleFlush, DoubleWait,
                                   DoubleDestroy, HqCreate,      HqProcess,   HqDestroy};

}  // namespace

const FrcInterpolators& stagetest::DoubleInterpolators() { return kDoubles; }
