// The threads of one network: started with it, joined when it goes. A run
// hands out job indexes to every thread, the caller's included, and returns
// once all of them are done. Which thread runs which index changes from run
// to run; the jobs must not depend on it beyond the slot's own scratch, and
// every thread runs them in the caller's floating-point control state.
//
// A run follows the last one within microseconds while a plug-in works
// through a picture (and its tiles), and under Wine each sleep and wake-up
// can cost a millisecond: threads that are done look for the next run, and
// the caller for the end of its run, for a while before they sleep.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "nn/nn_float_state.h"

class NnWorkers {
 public:
  NnWorkers() = default;
  ~NnWorkers();
  NnWorkers(const NnWorkers&) = delete;
  NnWorkers& operator=(const NnWorkers&) = delete;

  // Starts threads - 1 threads beside the caller's. False when the system
  // refused one; those started are joined again. sse: the processor has
  // MXCSR, which the threads then take from the caller too.
  bool Start(unsigned threads, bool sse);
  unsigned count() const { return unsigned(threads_.size()) + 1; }

  // Runs job(index, slot) for every index below n; slot (below count())
  // names the thread running it.
  void ForEach(uint32_t n, const std::function<void(uint32_t index, unsigned slot)>& job);

 private:
  void Loop(unsigned slot);
  void Take(unsigned slot, bool apply);
  void Stop();

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(uint32_t, unsigned)>* job_ = nullptr;
  uint32_t n_ = 0;
  std::atomic<uint32_t> next_{0};
  NnFloatState state_;
  bool sse_ = false;
  std::atomic<uint64_t> generation_{0};
  std::atomic<unsigned> busy_{0};
  std::atomic<bool> stop_{false};
  unsigned sleeping_ = 0;  // threads waiting on wake_, under mutex_
};

// The thread count of a network on this machine: one per processor, at most `cap`.
unsigned NnDefaultThreads(unsigned cap = 32);
