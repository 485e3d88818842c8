// Waiting for another thread by looking again and again before sleeping.
//
// Where sleeping and waking go through a server process (Wine), one sleep and
// wake-up costs up to a millisecond, as much as the work being handed over.
// A thread that expects its condition soon therefore spins first and sleeps
// (on whatever the caller sleeps on) only when the spin gives up.
#pragma once

#include <chrono>
#include <thread>

namespace ka {

// Tells the processor that this is a spin loop: the other hardware thread of
// the core gets the execution units, and leaving the loop costs no pipeline
// flush.
inline void CpuRelax() {
#if defined(__i386__) || defined(__x86_64__)
  __asm__ __volatile__("pause");
#endif
}

// Past this a spinning thread yields between looks, so that work that is
// ready to run (perhaps the very work it waits for) gets the processor.
constexpr std::chrono::microseconds kSpinPauseOnly(50);

// Looks at `done()` until it is true or `limit` has passed, and once more at
// the limit; true when done. The clock is read once per 64 looks: it costs
// more than a look.
template <typename Done>
bool SpinUntil(Done done, std::chrono::microseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      CpuRelax();
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited > limit) return done();
    if (waited > kSpinPauseOnly) std::this_thread::yield();
  }
}

}  // namespace ka
