/*
 * Routes allocations and semaphore creation through one shared countdown that can make a single
 * chosen request fail.
 */
#include "aisr/resources.h"

#include <atomic>
#include <cstdlib>

namespace AISR {
namespace {

std::atomic<int32_t> g_untilRefused{0};  // requests up to the refused one

// The request that takes the count from 1 to 0 is refused: after RefuseResourceRequest(3) two
// pass, the third fails and later ones pass.
bool Refused() {
  int32_t left = g_untilRefused.load();
  while (left > 0)
    if (g_untilRefused.compare_exchange_weak(left, left - 1)) return left == 1;
  return false;
}

}  // namespace

void* AllocateZeroed(size_t count, size_t size) {
  return Refused() ? nullptr : std::calloc(count, size);
}

void* Allocate(size_t bytes) { return Refused() ? nullptr : std::malloc(bytes); }

HANDLE CreateWaitSemaphore() {
  return Refused() ? nullptr : CreateSemaphoreW(nullptr, 0, 0x7fffffff, nullptr);
}

void RefuseResourceRequest(int32_t nth) { g_untilRefused.store(nth > 0 ? nth : 0); }

}  // namespace AISR
