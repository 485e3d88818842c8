// A counting semaphore for one waiting thread that mostly stays in user
// space: the count lives in an atomic word, and only a waiter that finds no
// token after a short spin sleeps on a Win32 semaphore.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace AISR {

class LightSemaphore {
 public:
  // Null when the Win32 semaphore cannot be made (or memory runs out).
  static LightSemaphore* Create(int32_t initialCount);
  // Closes the handle and frees the object.
  void Delete();

  // Takes a token. timeout in microseconds: negative (or beyond 2^32 - 1
  // ms) waits without limit, 0 does not block. False when no token came and
  // the waiter withdrew; a signal that meets the withdrawal is taken, never
  // left behind as a spare token.
  bool Wait(int64_t timeoutMicroseconds);
  // Takes a token only when one is there at once.
  bool TryWait();
  void Signal();
  // Tokens available; negative: minus the number of sleeping waiters.
  int32_t Count() const { return count_.load(); }

 private:
  LightSemaphore(int32_t count, HANDLE handle) : count_(count), handle_(handle) {}
  std::atomic<int32_t> count_;
  HANDLE handle_;
};

// Test seam: the points where another thread's signal can interleave with a
// waiter that gives up. A hook set here runs at each of them on the thread
// that reaches it, so a test can script an interleaving instead of hoping
// for it; null (the default) runs nothing.
enum class SemaphorePoint {
  kWaitGaveUp,     // the waiter found no token in time and is about to withdraw
  kWithdrawRetry,  // a signal was counted but its token is not released yet
  kSignalCounted,  // a signal counted for a sleeper and is about to release
};
void SetSemaphoreHookForTest(void (*hook)(SemaphorePoint point));

}  // namespace AISR
