// The memory and semaphores without which the AI stage cannot work, taken in
// one place, so that a test can refuse a chosen request and see the stage
// fail its initialisation cleanly.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace AISR {

void* AllocateZeroed(size_t count, size_t size);  // as calloc
void* Allocate(size_t bytes);                     // as malloc
// A Win32 semaphore with count 0 and the largest maximum; null on failure.
HANDLE CreateWaitSemaphore();

// Tests: the nth request (1-based) of any of the above from now on fails; 0
// refuses none.
void RefuseResourceRequest(int32_t nth);

}  // namespace AISR
