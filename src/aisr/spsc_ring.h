// A bounded ring of pointers from one producer thread to one consumer thread.
// Its two counts, free places and queued items, are light semaphores; the
// indices only grow, each written by one side, on cache lines of their own.
#pragma once

#include <cstdint>

#include "aisr/light_semaphore.h"

namespace AISR {

class SpscRing {
 public:
  SpscRing() = default;
  ~SpscRing();
  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;

  // Room for `capacity` items in a power-of-two number of cells; false when
  // memory or a semaphore cannot be had.
  bool Create(int32_t capacity);
  bool created() const { return items_ != nullptr; }
  int32_t capacity() const { return capacity_; }
  uint32_t cells() const { return mask_ + 1; }

  // Producer: waits for a free place and keeps it; then either publishes an
  // item into it or gives it back.
  void Reserve();
  void GiveBack();
  void Push(void* item);  // into a place Reserve kept
  void WaitPush(void* item) {
    Reserve();
    Push(item);
  }
  // Consumer: waits for an item and takes it.
  void* WaitPop();
  // Consumer or a producer whose consumer has ended: an item if one is there.
  bool TryPop(void** item);

 private:
  void Take(LightSemaphore* semaphore);

  int32_t capacity_ = 0;
  uint32_t mask_ = 0;
  void* raw_ = nullptr;
  void** cells_ = nullptr;
  LightSemaphore* slots_ = nullptr;
  LightSemaphore* items_ = nullptr;
  alignas(64) uint32_t writeIndex_ = 0;  // producer only
  alignas(64) uint32_t readIndex_ = 0;   // consumer only
};

// The mask of a ring: capacity rounded up to a power of two, minus 1.
uint32_t SpscRing_Mask(int32_t capacity);

}  // namespace AISR
