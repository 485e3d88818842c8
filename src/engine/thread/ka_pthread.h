// The engine's own small thread library: POSIX-style names and error numbers
// over plain Win32 threads, critical sections and condition variables.
//
// The names live in namespace ka because the toolchain's winpthreads already
// defines the C functions of the same names.
#pragma once

#include <windows.h>
#include <cstdint>

namespace ka {

// Result codes of every function below.
constexpr int kPthreadOk = 0;
constexpr int kPthreadInvalid = 22;       // null or uninitialised object, bad lock state
constexpr int kPthreadSystemError = 14;   // a system call or an allocation failed
constexpr int kPthreadUnsupported = 129;  // an attribute value the library does not offer

// Mutex type value that makes a mutex recursive; any other value is normal.
constexpr int32_t kPthreadMutexRecursive = 1;

typedef int32_t (*KaPthreadStartRoutine)(void* argument);

// Filled by pthread_create and handed to pthread_join by value. The new thread
// reads the routine and the argument from this record, so it must stay in
// place until the thread has started.
struct KaPthreadThread {
  HANDLE handle;
  uint32_t id;
  void* argument;
  KaPthreadStartRoutine routine;
};

// Thread attribute: the priority. 0 keeps the normal priority; -99 or below
// means time-critical; anything else is clamped to -2..15.
typedef int32_t KaPthreadAttr;

struct KaPthreadMutex {
  CRITICAL_SECTION* section;  // heap object, null until init
  int32_t lockCount;          // how often the holder has locked it
  int32_t type;               // kPthreadMutexRecursive or normal
};

// Four words whose meaning depends on the implementation chosen at load:
// native: object points to a heap CONDITION_VARIABLE, the rest is unused;
// emulated: object is a manual-reset event, guard a heap critical section
// that protects waiters and releases.
struct KaPthreadCond {
  void* object;
  CRITICAL_SECTION* guard;
  int32_t waiters;   // threads inside the wait
  int32_t releases;  // wake-ups granted and not yet consumed
};

int pthread_attr_init(KaPthreadAttr* attribute);  // also serves as destroy
int pthread_attr_set_zero_only(KaPthreadAttr* attribute, int32_t value);
int pthread_create(KaPthreadThread* thread, const KaPthreadAttr* attribute,
                   KaPthreadStartRoutine routine, void* argument);
int pthread_join(KaPthreadThread thread, int32_t* exitCode);

int pthread_mutex_init(KaPthreadMutex* mutex, const int32_t* type);
int pthread_mutex_destroy(KaPthreadMutex* mutex);
int pthread_mutex_lock(KaPthreadMutex* mutex);
int pthread_mutex_unlock(KaPthreadMutex* mutex);

// There is no broadcast and no timed wait; a woken waiter must check its
// condition again, and pass the wake-up on when others may proceed too.
int pthread_cond_init(KaPthreadCond* cond, const void* attribute);
int pthread_cond_destroy(KaPthreadCond* cond);
int pthread_cond_signal(KaPthreadCond* cond);
int pthread_cond_wait(KaPthreadCond* cond, KaPthreadMutex* mutex);

// Chooses the condition-variable implementation: the kernel32 functions when
// all four exist, else the event-based emulation. Runs once at module load,
// before any other code of the module.
void pthread_static_init();

}  // namespace ka
