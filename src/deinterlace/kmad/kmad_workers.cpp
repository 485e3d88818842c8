#include "deinterlace/kmad/kmad_workers.h"

#include <chrono>
#include <system_error>

#include "platform/sync/spin_wait.h"

namespace {

constexpr uint32_t kHelperBits = 8;
constexpr int kMaxHelpers = (1 << kHelperBits) - 1;

// How long a helper keeps looking for the next job before it sleeps: longer
// than the gap between the passes of a field and between the fields of a
// frame, short enough that an idle stream gives its processors back.
constexpr std::chrono::microseconds kHelperSpin(1000);
// How long the caller spins for the last helpers before it sleeps.
constexpr std::chrono::microseconds kCallerSpin(2000);
}  // namespace

KmadWorkers::KmadWorkers(int helpers) {
  if (helpers > kMaxHelpers) helpers = kMaxHelpers;
  for (int i = 0; i < helpers; ++i) {
    try {
      threads_.emplace_back([this, i] { Loop(i); });
    } catch (const std::system_error&) {
      break;  // fewer helpers only cost time
    }
  }
}

KmadWorkers::~KmadWorkers() {
  stop_.store(true);
  {
    std::lock_guard<std::mutex> lock(m_);
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void KmadWorkers::Run(int n, const std::function<void()>& job) {
  if (n > helpers()) n = helpers();
  if (n > 0) {
    job_ = &job;
    running_.store(n);
    const uint32_t number = (ticket_.load(std::memory_order_relaxed) >> kHelperBits) + 1;
    ticket_.store(number << kHelperBits | static_cast<uint32_t>(n));
    // A helper counts itself asleep before it looks at the ticket a last
    // time (both sequentially consistent): either it sees the new ticket or
    // we see it asleep and wake it.
    if (sleepers_.load() > 0) {
      { std::lock_guard<std::mutex> lock(m_); }
      wake_.notify_all();
    }
  }
  job();
  if (n > 0) {
    auto done = [this] { return running_.load() == 0; };
    if (!ka::SpinUntil(done, kCallerSpin)) {
      std::unique_lock<std::mutex> lock(m_);
      caller_asleep_.store(true);
      finished_.wait(lock, done);
      caller_asleep_.store(false);
    }
    job_ = nullptr;
  }
}

void KmadWorkers::Loop(int index) {
  // The ticket before any job: a helper that starts late still sees the
  // first job as new.
  uint32_t seen = 0;
  for (;;) {
    auto fresh = [&] { return stop_.load() || ticket_.load() != seen; };
    if (!ka::SpinUntil(fresh, kHelperSpin)) {
      std::unique_lock<std::mutex> lock(m_);
      sleepers_.fetch_add(1);
      wake_.wait(lock, fresh);
      sleepers_.fetch_sub(1);
    }
    if (stop_.load()) return;
    seen = ticket_.load();
    if (index >= static_cast<int>(seen & kMaxHelpers)) continue;
    (*job_)();
    if (running_.fetch_sub(1) == 1 && caller_asleep_.load()) {
      { std::lock_guard<std::mutex> lock(m_); }
      finished_.notify_one();
    }
  }
}
