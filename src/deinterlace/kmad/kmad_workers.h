// A few threads kept for the lifetime of a context, so that the motion pass's
// wavefront does not start threads for every field.
//
// Handing a job over and waiting for it spin first and sleep only after a
// while: on a system whose sleeping and waking go through a server process
// (Wine) a sleep costs about a millisecond, as much as a whole field's work.
#pragma once
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class KmadWorkers {
 public:
  // Starts up to `helpers` threads; fewer when the system refuses some.
  explicit KmadWorkers(int helpers);
  ~KmadWorkers();
  KmadWorkers(const KmadWorkers&) = delete;
  KmadWorkers& operator=(const KmadWorkers&) = delete;

  int helpers() const { return static_cast<int>(threads_.size()); }
  // Runs `job` on `n` helpers (at most helpers()) and on the caller, and
  // returns when every run has returned. One caller at a time.
  void Run(int n, const std::function<void()>& job);

 private:
  void Loop(int index);

  std::mutex m_;
  std::condition_variable wake_, finished_;
  const std::function<void()>* job_ = nullptr;
  // The job's number (upper 24 bits) and the helpers taking part (lower 8),
  // in one word so that a helper reads both of the same job.
  std::atomic<uint32_t> ticket_{0};
  std::atomic<int> running_{0};        // helpers of the current job not finished yet
  std::atomic<int> sleepers_{0};       // helpers asleep on `wake_`
  std::atomic<bool> caller_asleep_{false};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};
