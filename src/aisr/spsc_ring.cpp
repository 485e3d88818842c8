/*
 * Hands pointers across threads by pairing two semaphores: the producer takes from slots_ before
 * storing and signals items_ afterwards, and the consumer does the reverse. Create must succeed
 * before anything but TryPop is called.
 */
#include "aisr/spsc_ring.h"

#include <cstdlib>

#include "aisr/resources.h"

namespace AISR {

uint32_t SpscRing_Mask(int32_t capacity) {
  // Smears the top set bit downwards: capacity 5 gives 4, then 6, then 7, so 8 cells.
  uint32_t m = uint32_t(capacity) - 1;
  m |= m >> 1;
  m |= m >> 2;
  m |= m >> 4;
  m |= m >> 8;
  m |= m >> 16;
  return m;
}

SpscRing::~SpscRing() {
  std::free(raw_);
  if (items_) items_->Delete();
  if (slots_) slots_->Delete();
}

bool SpscRing::Create(int32_t capacity) {
  if (capacity < 1 || created()) return false;
  capacity_ = capacity;
  mask_ = SpscRing_Mask(capacity);
  // The spare bytes leave room to round the start up to pointer alignment.
  raw_ = Allocate(size_t(mask_ + 1) * sizeof(void*) + sizeof(void*) - 1);
  // Counts the capacity, not the cells: a ring of 5 never holds more than 5 items.
  slots_ = LightSemaphore::Create(capacity);
  items_ = LightSemaphore::Create(0);
  if (raw_ && slots_ && items_) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(raw_);
    cells_ = reinterpret_cast<void**>((p + sizeof(void*) - 1) & ~uintptr_t(sizeof(void*) - 1));
    return true;
  }
  std::free(raw_);
  raw_ = nullptr;
  if (slots_) slots_->Delete();
  slots_ = nullptr;
  if (items_) items_->Delete();
  items_ = nullptr;
  return false;
}

void SpscRing::Take(LightSemaphore* semaphore) {
  while (!semaphore->TryWait() && !semaphore->Wait(-1)) {
  }
}

void SpscRing::Reserve() { Take(slots_); }
void SpscRing::GiveBack() { slots_->Signal(); }

void SpscRing::Push(void* item) {
  const uint32_t i = writeIndex_++;
  // Masking stays continuous when the index wraps, as the cell count divides 2^32.
  cells_[i & mask_] = item;
  items_->Signal();  // after the store: the consumer reads the cell after its wait
}

void* SpscRing::WaitPop() {
  Take(items_);
  const uint32_t i = readIndex_++;
  void* item = cells_[i & mask_];
  // Signalled only after the read, since the producer may then reuse the cell.
  slots_->Signal();
  return item;
}

bool SpscRing::TryPop(void** item) {
  if (!items_ || !items_->TryWait()) return false;
  const uint32_t i = readIndex_++;
  *item = cells_[i & mask_];
  slots_->Signal();
  return true;
}

}  // namespace AISR
