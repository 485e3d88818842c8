#include "aisr/light_semaphore.h"

#include <new>

#include "aisr/resources.h"

namespace AISR {

namespace {

constexpr int kSpins = 1024;
std::atomic<void (*)(SemaphorePoint)> g_hook{nullptr};

// Only on the paths that have already slept or must wake a sleeper.
void Reached(SemaphorePoint point) {
  if (void (*hook)(SemaphorePoint) = g_hook.load()) hook(point);
}

}  // namespace

void SetSemaphoreHookForTest(void (*hook)(SemaphorePoint)) { g_hook.store(hook); }

LightSemaphore* LightSemaphore::Create(int32_t initialCount) {
  HANDLE handle = CreateWaitSemaphore();
  if (!handle) return nullptr;
  LightSemaphore* s = new (std::nothrow) LightSemaphore(initialCount, handle);
  if (!s) CloseHandle(handle);
  return s;
}

void LightSemaphore::Delete() {
  CloseHandle(handle_);
  delete this;
}

bool LightSemaphore::TryWait() {
  int32_t now = count_.load();
  while (now > 0)
    if (count_.compare_exchange_weak(now, now - 1)) return true;
  return false;
}

bool LightSemaphore::Wait(int64_t timeout) {
  for (int i = 0; i < kSpins; ++i) {
    if (TryWait()) return true;
    YieldProcessor();
  }
  if (count_.fetch_sub(1) > 0) return true;
  if (timeout != 0) {
    // One Win32 wait takes at most 2^32 - 2 ms; anything longer, cut to 32
    // bits, would become some shorter wait: it waits for ever instead.
    const int64_t ms = timeout / 1000;
    if (WaitForSingleObject(handle_, timeout < 0 || ms >= INFINITE ? INFINITE : DWORD(ms)) ==
        WAIT_OBJECT_0)
      return true;
  }
  Reached(SemaphorePoint::kWaitGaveUp);
  // Withdraw; a signal that came meanwhile left its token in the Win32
  // semaphore, and that token is taken instead.
  for (;;) {
    if (count_.fetch_add(1) < 0) return false;
    if (count_.fetch_sub(1) > 0 && WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0) return true;
    Reached(SemaphorePoint::kWithdrawRetry);
  }
}

void LightSemaphore::Signal() {
  if (count_.fetch_add(1) < 0) {
    Reached(SemaphorePoint::kSignalCounted);
    while (!ReleaseSemaphore(handle_, 1, nullptr)) Sleep(0);
  }
}

}  // namespace AISR
