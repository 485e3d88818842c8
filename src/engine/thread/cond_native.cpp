// Condition variables on the kernel32 functions, looked up at load.
#include <new>

#include "engine/thread/cond_dispatch.h"

namespace ka {

NativeCondApi g_nativeCondApi = {};

namespace {

CONDITION_VARIABLE* Variable(const KaPthreadCond* cond) {
  return static_cast<CONDITION_VARIABLE*>(cond->object);
}

int NativeInit(KaPthreadCond* cond) {
  if (!cond) return kPthreadSystemError;
  CONDITION_VARIABLE* variable = new (std::nothrow) CONDITION_VARIABLE;
  if (!variable) return kPthreadSystemError;
  cond->object = variable;
  g_nativeCondApi.initialize(variable);
  return kPthreadOk;
}

int NativeDestroy(KaPthreadCond* cond) {
  if (!cond || !cond->object) return kPthreadInvalid;
  CONDITION_VARIABLE* variable = Variable(cond);
  *cond = KaPthreadCond{};
  delete variable;
  return kPthreadOk;
}

int NativeSignal(KaPthreadCond* cond) {
  if (!cond || !cond->object) return kPthreadInvalid;
  g_nativeCondApi.wake(Variable(cond));
  return kPthreadOk;
}

// The sleep leaves the critical section however often the holder entered it,
// so only a mutex held exactly once (never a recursive one) may wait; the
// count goes to zero meanwhile because other threads own it during the sleep.
int NativeWait(KaPthreadCond* cond, KaPthreadMutex* mutex) {
  if (!cond || !cond->object || !mutex || !mutex->section) return kPthreadInvalid;
  if (mutex->type == kPthreadMutexRecursive || mutex->lockCount < 1) return kPthreadInvalid;
  --mutex->lockCount;
  g_nativeCondApi.sleepCs(Variable(cond), mutex->section, INFINITE);
  ++mutex->lockCount;
  return kPthreadOk;
}

}  // namespace

const CondDispatchTable kNativeCondSet = {&NativeInit, &NativeDestroy, &NativeSignal, &NativeWait};

}  // namespace ka
