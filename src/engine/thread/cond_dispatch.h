// The two condition-variable implementations behind pthread_cond_*, and the
// table that holds the one in use.
#pragma once

#include "engine/thread/ka_pthread.h"

namespace ka {

struct CondDispatchTable {
  int (*init)(KaPthreadCond* cond);
  int (*destroy)(KaPthreadCond* cond);
  int (*signal)(KaPthreadCond* cond);
  int (*wait)(KaPthreadCond* cond, KaPthreadMutex* mutex);
};

// The kernel32 functions the native set calls; all four must exist.
struct NativeCondApi {
  VOID(WINAPI* initialize)(PCONDITION_VARIABLE);
  VOID(WINAPI* wake)(PCONDITION_VARIABLE);
  VOID(WINAPI* wakeAll)(PCONDITION_VARIABLE);
  BOOL(WINAPI* sleepCs)(PCONDITION_VARIABLE, PCRITICAL_SECTION, DWORD);
};

extern const CondDispatchTable kEmulatedCondSet;
extern const CondDispatchTable kNativeCondSet;

// Filled when the native set is chosen; read only by the native set.
extern NativeCondApi g_nativeCondApi;

}  // namespace ka
