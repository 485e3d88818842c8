#include "nn/nn_workers.h"

#include <chrono>
#include <system_error>

#include "platform/sync/spin_wait.h"

namespace {
// How long a thread looks for the next run, or the caller for the end of its
// own, before it sleeps: longer than the gaps inside a picture, far shorter
// than the time between pictures.
constexpr std::chrono::microseconds kSpin(1000);
}  // namespace

NnWorkers::~NnWorkers() { Stop(); }

bool NnWorkers::Start(unsigned threads, bool sse) {
  sse_ = sse;
  try {
    for (unsigned slot = 1; slot < threads; ++slot)
      threads_.emplace_back(&NnWorkers::Loop, this, slot);
  } catch (const std::system_error&) {
    Stop();
    return false;
  } catch (const std::bad_alloc&) {
    Stop();
    return false;
  }
  return true;
}

void NnWorkers::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  stop_ = false;
}

void NnWorkers::Take(unsigned slot, bool apply) {
  if (apply) NnApplyFloatState(state_);
  for (uint32_t i; (i = next_.fetch_add(1)) < n_;) (*job_)(i, slot);
}

void NnWorkers::Loop(unsigned slot) {
  uint64_t seen = 0;
  for (;;) {
    const auto news = [&] { return stop_.load() || generation_.load() != seen; };
    if (!ka::SpinUntil(news, kSpin)) {
      std::unique_lock<std::mutex> lock(mutex_);
      ++sleeping_;
      wake_.wait(lock, news);
      --sleeping_;
    }
    if (stop_) return;
    seen = generation_.load();
    Take(slot, true);
    if (busy_.fetch_sub(1) == 1) {
      // The caller may be asleep: tell it under the mutex it checks under.
      std::lock_guard<std::mutex> lock(mutex_);
      done_.notify_one();
    }
  }
}

void NnWorkers::ForEach(uint32_t n, const std::function<void(uint32_t, unsigned)>& job) {
  bool sleepers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    n_ = n;
    next_ = 0;
    state_ = NnCaptureFloatState(sse_);
    busy_ = unsigned(threads_.size());
    ++generation_;  // publishes the fields above to the threads that see it
    sleepers = sleeping_ > 0;
  }
  if (sleepers) wake_.notify_all();
  Take(0, false);
  const auto finished = [&] { return busy_.load() == 0; };
  if (!ka::SpinUntil(finished, kSpin)) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, finished);
  }
  job_ = nullptr;
}

unsigned NnDefaultThreads(unsigned cap) {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n < cap ? n : cap;
}
