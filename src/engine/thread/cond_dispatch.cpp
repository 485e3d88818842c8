// Forwarding of pthread_cond_* to the implementation chosen at module load.
#include "engine/thread/cond_dispatch.h"
#include "engine/thread/ka_pthread_testing.h"

namespace ka {
namespace {

// Starts with the emulation, which needs nothing from the system; the load-time
// choice may replace it before any condition exists. A pointer, so that it is
// set at compile time and no later initialiser can undo the choice.
const CondDispatchTable* g_condDispatch = &kEmulatedCondSet;

void* Kernel32Lookup(const char* name) {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  if (!kernel32) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(kernel32, name));
}

template <typename F>
void Resolve(PthreadProcLookup lookup, const char* name, F* target) {
  *target = reinterpret_cast<F>(lookup(name));
}

void SelectCond(PthreadProcLookup lookup) {
  NativeCondApi api = {};
  Resolve(lookup, "InitializeConditionVariable", &api.initialize);
  Resolve(lookup, "WakeConditionVariable", &api.wake);
  Resolve(lookup, "WakeAllConditionVariable", &api.wakeAll);
  Resolve(lookup, "SleepConditionVariableCS", &api.sleepCs);
  if (api.initialize && api.wake && api.wakeAll && api.sleepCs) {
    g_nativeCondApi = api;
    g_condDispatch = &kNativeCondSet;
  } else {
    g_condDispatch = &kEmulatedCondSet;
  }
}

// Runs ahead of every ordinary static initialiser, so no condition of the
// module is ever made by one set and used by the other.
struct InitPthreadCondApi {
  InitPthreadCondApi() { pthread_static_init(); }
};
InitPthreadCondApi g_initPthreadCondApi __attribute__((init_priority(101)));

}  // namespace

void pthread_static_init() { SelectCond(&Kernel32Lookup); }

int pthread_cond_init(KaPthreadCond* cond, const void* /*attribute*/) {
  return g_condDispatch->init(cond);
}
int pthread_cond_destroy(KaPthreadCond* cond) { return g_condDispatch->destroy(cond); }
int pthread_cond_signal(KaPthreadCond* cond) { return g_condDispatch->signal(cond); }
int pthread_cond_wait(KaPthreadCond* cond, KaPthreadMutex* mutex) {
  return g_condDispatch->wait(cond, mutex);
}

void pthread_test_select_cond(PthreadProcLookup lookup) {
  SelectCond(lookup ? lookup : &Kernel32Lookup);
}
void pthread_test_force_emulated_cond() { g_condDispatch = &kEmulatedCondSet; }
bool pthread_test_native_cond_in_use() { return g_condDispatch == &kNativeCondSet; }

}  // namespace ka
