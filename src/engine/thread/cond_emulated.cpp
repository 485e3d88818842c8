// Condition variables from a manual-reset event, for systems without the
// kernel32 condition-variable functions. The event stays set while releases
// are outstanding, so every thread waiting at that moment may pass: callers
// check their condition again after each return.
#include <new>

#include "engine/thread/cond_dispatch.h"

namespace ka {
namespace {

HANDLE Event(const KaPthreadCond* cond) { return static_cast<HANDLE>(cond->object); }

bool Ready(const KaPthreadCond* cond) { return cond && cond->object && cond->guard; }

int EmulatedInit(KaPthreadCond* cond) {
  if (!cond) return kPthreadInvalid;
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CRITICAL_SECTION* guard = new (std::nothrow) CRITICAL_SECTION;
  if (!event || !guard) {
    if (event) CloseHandle(event);
    delete guard;
    return kPthreadSystemError;
  }
  InitializeCriticalSection(guard);
  cond->object = event;
  cond->guard = guard;
  cond->waiters = 0;
  cond->releases = 0;
  return kPthreadOk;
}

int EmulatedDestroy(KaPthreadCond* cond) {
  if (!Ready(cond)) return kPthreadInvalid;
  CRITICAL_SECTION* guard = cond->guard;
  DeleteCriticalSection(guard);
  CloseHandle(Event(cond));
  *cond = KaPthreadCond{};
  delete guard;
  return kPthreadOk;
}

// Grants at most one release per waiter; a signal with nobody waiting is lost.
int EmulatedSignal(KaPthreadCond* cond) {
  if (!Ready(cond)) return kPthreadInvalid;
  EnterCriticalSection(cond->guard);
  const int32_t waiters = cond->waiters;
  const int32_t releases = cond->releases;
  if (releases < waiters) cond->releases = releases + 1;
  LeaveCriticalSection(cond->guard);
  if (waiters > 0 && releases == 0 && !SetEvent(Event(cond))) return kPthreadSystemError;
  return kPthreadOk;
}

int EmulatedWait(KaPthreadCond* cond, KaPthreadMutex* mutex) {
  if (!Ready(cond) || !mutex || !mutex->section || mutex->type == kPthreadMutexRecursive) {
    return kPthreadInvalid;
  }
  EnterCriticalSection(cond->guard);
  ++cond->waiters;
  LeaveCriticalSection(cond->guard);

  if (pthread_mutex_unlock(mutex) != kPthreadOk) {
    EnterCriticalSection(cond->guard);
    if (--cond->waiters == 0) {
      ResetEvent(Event(cond));
      cond->releases = 0;
    }
    LeaveCriticalSection(cond->guard);
    return kPthreadInvalid;
  }

  const bool woken = WaitForSingleObject(Event(cond), INFINITE) == WAIT_OBJECT_0;

  EnterCriticalSection(cond->guard);
  --cond->waiters;
  if (cond->releases > 0) --cond->releases;
  if (cond->releases == 0) ResetEvent(Event(cond));
  LeaveCriticalSection(cond->guard);

  pthread_mutex_lock(mutex);
  return woken ? kPthreadOk : kPthreadSystemError;
}

}  // namespace

const CondDispatchTable kEmulatedCondSet = {&EmulatedInit, &EmulatedDestroy, &EmulatedSignal,
                                            &EmulatedWait};

}  // namespace ka
