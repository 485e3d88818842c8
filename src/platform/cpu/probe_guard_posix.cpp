// The probe guard on a POSIX x86-64 host (the sanitizer build): a SIGILL
// handler installed for the probe's run and the previous one restored.
#include "platform/cpu/probe_guard.h"

#include <signal.h>
#include <ucontext.h>

namespace kaplat {
namespace {

const char* volatile g_armed_at = nullptr;
const char* volatile g_armed_end = nullptr;
volatile sig_atomic_t g_faulted = 0;
struct sigaction g_previous;

void ProbeHandler(int sig, siginfo_t* info, void* context) {
  ucontext_t* uc = static_cast<ucontext_t*>(context);
  const char* at = g_armed_at;
  if (at && reinterpret_cast<const char*>(uc->uc_mcontext.gregs[REG_RIP]) == at) {
    g_faulted = 1;
    uc->uc_mcontext.gregs[REG_RIP] = reinterpret_cast<greg_t>(g_armed_end);
    return;
  }
  // Not ours: the previous disposition decides.
  if (g_previous.sa_flags & SA_SIGINFO) {
    g_previous.sa_sigaction(sig, info, context);
  } else if (g_previous.sa_handler != SIG_IGN && g_previous.sa_handler != SIG_DFL) {
    g_previous.sa_handler(sig);
  } else {
    signal(sig, SIG_DFL);
    raise(sig);
  }
}

}  // namespace

bool RunProbeGuarded(void (*probe)(void), const char* at, const char* end) {
  struct sigaction action = {};
  action.sa_sigaction = ProbeHandler;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  g_armed_at = at;
  g_armed_end = end;
  g_faulted = 0;
  if (sigaction(SIGILL, &action, &g_previous) != 0) {
    g_armed_at = nullptr;
    return false;  // cannot guard the probe, so do not risk running it
  }
  probe();
  sigaction(SIGILL, &g_previous, nullptr);
  g_armed_at = nullptr;
  return g_faulted == 0;
}

}  // namespace kaplat
