// A few threads kept for the lifetime of a context, so that the motion pass's
// wavefront does not start threads for every field.
#pragma once
#include <stdint.h>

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
  // returns when every run has returned.
  void Run(int n, const std::function<void()>& job);

 private:
  void Loop(int index);

  std::mutex m_;
  std::condition_variable wake_, finished_;
  const std::function<void()>* job_ = nullptr;
  uint64_t generation_ = 0;
  int wanted_ = 0;   // helpers taking part in the current job
  int running_ = 0;  // of those, the ones not finished yet
  bool stop_ = false;
  std::vector<std::thread> threads_;
};
