#include "deinterlace/kmad/kmad_workers.h"

#include <system_error>

KmadWorkers::KmadWorkers(int helpers) {
  for (int i = 0; i < helpers; ++i) {
    try {
      threads_.emplace_back([this, i] { Loop(i); });
    } catch (const std::system_error&) {
      break;  // fewer helpers only cost time
    }
  }
}

KmadWorkers::~KmadWorkers() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void KmadWorkers::Run(int n, const std::function<void()>& job) {
  if (n > helpers()) n = helpers();
  if (n > 0) {
    std::lock_guard<std::mutex> lock(m_);
    job_ = &job;
    wanted_ = running_ = n;
    ++generation_;
  }
  if (n > 0) wake_.notify_all();
  job();
  if (n > 0) {
    std::unique_lock<std::mutex> lock(m_);
    finished_.wait(lock, [this] { return running_ == 0; });
    job_ = nullptr;
  }
}

void KmadWorkers::Loop(int index) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
    if (stop_) return;
    seen = generation_;
    if (index >= wanted_) continue;
    const std::function<void()>* job = job_;
    lock.unlock();
    (*job)();
    lock.lock();
    if (--running_ == 0) finished_.notify_one();
  }
}
