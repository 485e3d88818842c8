// Mutexes over heap critical sections. A critical section lets its owner in
// again, so the lock count is what refuses a relock of a normal mutex.
#include <new>

#include "engine/thread/ka_pthread.h"

namespace ka {

int pthread_mutex_init(KaPthreadMutex* mutex, const int32_t* type) {
  if (!mutex) return kPthreadInvalid;
  CRITICAL_SECTION* section = new (std::nothrow) CRITICAL_SECTION;
  if (!section) return kPthreadSystemError;
  InitializeCriticalSection(section);
  mutex->section = section;
  mutex->lockCount = 0;
  mutex->type = type ? *type : 0;
  return kPthreadOk;
}

int pthread_mutex_destroy(KaPthreadMutex* mutex) {
  if (!mutex || !mutex->section) return kPthreadInvalid;
  DeleteCriticalSection(mutex->section);
  delete mutex->section;
  *mutex = KaPthreadMutex{};
  return kPthreadOk;
}

int pthread_mutex_lock(KaPthreadMutex* mutex) {
  if (!mutex || !mutex->section) return kPthreadInvalid;
  EnterCriticalSection(mutex->section);
  // Other threads block above until the holder has left completely, so a
  // non-zero count here means the caller already holds the mutex.
  if (mutex->lockCount != 0 && mutex->type != kPthreadMutexRecursive) {
    LeaveCriticalSection(mutex->section);
    return kPthreadInvalid;
  }
  ++mutex->lockCount;
  return kPthreadOk;
}

int pthread_mutex_unlock(KaPthreadMutex* mutex) {
  if (!mutex || !mutex->section || mutex->lockCount < 1) return kPthreadInvalid;
  --mutex->lockCount;
  LeaveCriticalSection(mutex->section);
  return kPthreadOk;
}

}  // namespace ka
