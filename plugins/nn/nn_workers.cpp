#include "nn/nn_workers.h"

#include <system_error>

NnWorkers::~NnWorkers() { Stop(); }

bool NnWorkers::Start(unsigned threads, bool sse) {
  sse_ = sse;
  try {
    for (unsigned slot = 1; slot < threads; ++slot) threads_.emplace_back(&NnWorkers::Loop, this, slot);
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
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
    }
    Take(slot, true);
    std::lock_guard<std::mutex> lock(mutex_);
    if (--busy_ == 0) done_.notify_one();
  }
}

void NnWorkers::ForEach(uint32_t n, const std::function<void(uint32_t, unsigned)>& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    n_ = n;
    next_ = 0;
    state_ = NnCaptureFloatState(sse_);
    busy_ = unsigned(threads_.size());
    ++generation_;
  }
  wake_.notify_all();
  Take(0, false);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return busy_ == 0; });
  job_ = nullptr;
}

unsigned NnDefaultThreads(unsigned cap) {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n < cap ? n : cap;
}
