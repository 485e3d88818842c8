// Threads and their attribute.
#include "engine/thread/ka_pthread.h"

namespace ka {
namespace {

// Runs on the new thread and reads the routine and argument from the caller's record, not from a
// copy. The routine's result travels as the thread's exit code: -1 becomes 0xFFFFFFFF here, and
// the cast in pthread_join turns it back into -1.
DWORD WINAPI ThreadStart(LPVOID parameter) {
  const KaPthreadThread* record = static_cast<const KaPthreadThread*>(parameter);
  return static_cast<DWORD>(record->routine(record->argument));
}

// The Win32 priorities run from -2 to 2 plus the extremes; values between
// are passed on as asked and the system may refuse them.
void ApplyPriority(HANDLE thread, int32_t priority) {
  if (priority == 0) return;
  int value;
  if (priority <= -99) {
    value = THREAD_PRIORITY_TIME_CRITICAL;
  } else {
    // Values from -98 to -3 land on -2 and values above 15 on 15, so -50 gives -2 and 40 gives 15.
    value = priority < -2 ? -2 : (priority > 15 ? 15 : priority);
  }
  SetThreadPriority(thread, value);
}

}  // namespace

int pthread_attr_init(KaPthreadAttr* attribute) {
  if (!attribute) return kPthreadInvalid;
  *attribute = 0;
  return kPthreadOk;
}

int pthread_attr_set_zero_only(KaPthreadAttr* attribute, int32_t value) {
  if (!attribute) return kPthreadInvalid;
  // Checked before the write, so a refused value leaves the attribute as it was.
  if (value != 0) return kPthreadUnsupported;
  *attribute = 0;
  return kPthreadOk;
}

int pthread_create(KaPthreadThread* thread, const KaPthreadAttr* attribute,
                   KaPthreadStartRoutine routine, void* argument) {
  if (!thread || !routine) return kPthreadInvalid;
  // The routine and argument must be stored before CreateThread, because the new thread may read
  // them before that call returns.
  thread->argument = argument;
  thread->routine = routine;
  thread->id = 0;
  DWORD id = 0;
  HANDLE handle = CreateThread(nullptr, 0, &ThreadStart, thread, 0, &id);
  if (!handle) {
    *thread = KaPthreadThread{};
    return kPthreadSystemError;
  }
  thread->handle = handle;
  thread->id = id;
  // The thread may already be running by now, so its first instructions can execute at the normal
  // priority.
  ApplyPriority(handle, attribute ? *attribute : 0);
  return kPthreadOk;
}

int pthread_join(KaPthreadThread thread, int32_t* exitCode) {
  if (!thread.handle) return kPthreadInvalid;
  if (WaitForSingleObject(thread.handle, INFINITE) != WAIT_OBJECT_0) return kPthreadSystemError;
  DWORD code = 0;
  GetExitCodeThread(thread.handle, &code);
  if (exitCode) *exitCode = static_cast<int32_t>(code);
  // The record came by value, so the caller's copy still holds the closed handle and must not be
  // joined again.
  CloseHandle(thread.handle);
  return kPthreadOk;
}

}  // namespace ka
