// Test hooks of the thread library: they switch the condition-variable
// implementation, so both sets run under one system. Only for tests, and only
// while no condition variable exists.
#pragma once

namespace ka {

// Looks a kernel32 function up by name; null when the system lacks it.
typedef void* (*PthreadProcLookup)(const char* name);

// Repeats the load-time choice with the given lookup (null: kernel32 itself).
void pthread_test_select_cond(PthreadProcLookup lookup);
// Installs the event-based emulation whatever the system offers.
void pthread_test_force_emulated_cond();
// True while the kernel32 condition-variable functions are in use.
bool pthread_test_native_cond_in_use();

}  // namespace ka
