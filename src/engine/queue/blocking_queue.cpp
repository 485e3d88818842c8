// The thread library signals but never broadcasts, so each woken thread that
// finds the state still good for others passes the wake-up on once more.
#include "engine/queue/blocking_queue.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/thread/ka_pthread.h"

namespace {

struct Slot {
  void* item;
  int32_t value;
};

}  // namespace

// One allocation: this record followed by its slots.
struct BlockingQueue {
  int32_t readIndex;
  int32_t writeIndex;
  // Changed only under the mutex, but also read without it by a thread
  // watching for a slot or an item before it sleeps.
  std::atomic<int32_t> count;
  int32_t capacity;
  int32_t waitingTakers;
  int32_t waitingPutters;
  int32_t waitingDrainers;
  ka::KaPthreadMutex* mutex;  // null until made; guards every field
  ka::KaPthreadCond* notEmpty;
  ka::KaPthreadCond* notFull;
  ka::KaPthreadCond* empty;
  ka::KaPthreadMutex mutexStorage;
  ka::KaPthreadCond notEmptyStorage;
  ka::KaPthreadCond notFullStorage;
  ka::KaPthreadCond emptyStorage;
};

namespace {

Slot* Slots(BlockingQueue* queue) { return reinterpret_cast<Slot*>(queue + 1); }

void Destroy(BlockingQueue* queue) {
  if (queue->empty) ka::pthread_cond_destroy(queue->empty);
  if (queue->notFull) ka::pthread_cond_destroy(queue->notFull);
  if (queue->notEmpty) ka::pthread_cond_destroy(queue->notEmpty);
  if (queue->mutex) ka::pthread_mutex_destroy(queue->mutex);
  std::free(queue);
}

bool MakeCond(ka::KaPthreadCond* storage, ka::KaPthreadCond** pointer) {
  if (ka::pthread_cond_init(storage, nullptr) != ka::kPthreadOk) return false;
  *pointer = storage;
  return true;
}

// A thread asleep on a condition takes tens of microseconds to run again
// once signalled (under Wine and under a hypervisor alike), and a stage
// hand-off on a capacity-1 queue needs a wake-up on each side: the producer
// when the worker pops, then the worker when the producer has pushed. That
// doubles the cost of every frame for stages that take little longer. So a
// thread about to wait first watches the count, with the mutex released, for
// at most this long; most hand-offs complete inside the window and neither
// side sleeps. The watch is bounded in time, so a long wait wastes at most
// this much CPU before the ordinary condition wait, which decides as before.
constexpr int64_t kWatchMicroseconds = 40;

int32_t LoadCount(const BlockingQueue* queue) {
  return queue->count.load(std::memory_order_acquire);
}

int64_t Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

int64_t WatchTicks() {
  static const int64_t ticks = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart * kWatchMicroseconds / 1000000;
  }();
  return ticks;
}

// Runs under the mutex and returns under it; `ready` reads the count through
// LoadCount. The caller's wait loop checks again under the mutex whatever
// the watch saw, so the watch only saves sleeps and never decides.
template <typename Ready>
void WatchBeforeWaiting(BlockingQueue* queue, Ready ready) {
  if (ready()) return;
  ka::pthread_mutex_unlock(queue->mutex);
  const int64_t start = Now();
  const int64_t limit = WatchTicks();
  bool seen = false;
  do {
    // A clock read costs more than a check: look a few times per read.
    for (int i = 0; i < 16 && !(seen = ready()); ++i) YieldProcessor();
  } while (!seen && Now() - start < limit);
  ka::pthread_mutex_lock(queue->mutex);
}

// Blocks while full; runs under the mutex.
void WaitForSlot(BlockingQueue* queue) {
  WatchBeforeWaiting(queue, [queue] { return LoadCount(queue) < queue->capacity; });
  while (queue->count >= queue->capacity) {
    ++queue->waitingPutters;
    ka::pthread_cond_wait(queue->notFull, queue->mutex);
    --queue->waitingPutters;
  }
}

// Blocks while empty; runs under the mutex.
void WaitForItem(BlockingQueue* queue) {
  WatchBeforeWaiting(queue, [queue] { return LoadCount(queue) > 0; });
  while (queue->count <= 0) {
    ++queue->waitingTakers;
    ka::pthread_cond_wait(queue->notEmpty, queue->mutex);
    --queue->waitingTakers;
  }
}

// Wakes after one item was added at slot `at`; runs under the mutex.
void StoreAndWake(BlockingQueue* queue, int32_t at, void* item, int32_t value) {
  Slots(queue)[at] = Slot{item, value};
  if (queue->count == 0 && queue->waitingTakers > 0) ka::pthread_cond_signal(queue->notEmpty);
  ++queue->count;
  if (queue->count < queue->capacity && queue->waitingPutters > 0) {
    ka::pthread_cond_signal(queue->notFull);
  }
}

}  // namespace

BlockingQueue* BlockingQueue_Create(int32_t capacity) {
  if (capacity < 1) return nullptr;
  const size_t maxSlots = (SIZE_MAX - sizeof(BlockingQueue)) / sizeof(Slot);
  if (static_cast<size_t>(capacity) > maxSlots) return nullptr;
  void* memory =
      std::calloc(1, sizeof(BlockingQueue) + static_cast<size_t>(capacity) * sizeof(Slot));
  if (!memory) return nullptr;
  BlockingQueue* queue = new (memory) BlockingQueue();
  queue->capacity = capacity;
  if (ka::pthread_mutex_init(&queue->mutexStorage, nullptr) != ka::kPthreadOk) {
    Destroy(queue);
    return nullptr;
  }
  queue->mutex = &queue->mutexStorage;
  if (!MakeCond(&queue->notEmptyStorage, &queue->notEmpty) ||
      !MakeCond(&queue->notFullStorage, &queue->notFull) ||
      !MakeCond(&queue->emptyStorage, &queue->empty)) {
    Destroy(queue);
    return nullptr;
  }
  return queue;
}

void BlockingQueue_Destroy(BlockingQueue* queue) {
  if (queue) Destroy(queue);
}

void BlockingQueue_Push2(BlockingQueue* queue, void* item, int32_t value) {
  if (!queue) return;
  ka::pthread_mutex_lock(queue->mutex);
  WaitForSlot(queue);
  const int32_t at = queue->writeIndex;
  queue->writeIndex = (at + 1) % queue->capacity;
  StoreAndWake(queue, at, item, value);
  ka::pthread_mutex_unlock(queue->mutex);
}

void BlockingQueue_Push(BlockingQueue* queue, void* item) { BlockingQueue_Push2(queue, item, 0); }

void BlockingQueue_PushFront(BlockingQueue* queue, void* item) {
  if (!queue) return;
  ka::pthread_mutex_lock(queue->mutex);
  WaitForSlot(queue);
  queue->readIndex = queue->readIndex == 0 ? queue->capacity - 1 : queue->readIndex - 1;
  StoreAndWake(queue, queue->readIndex, item, 0);
  ka::pthread_mutex_unlock(queue->mutex);
}

void BlockingQueue_Pop2(BlockingQueue* queue, void** item, int32_t* value) {
  if (!queue) return;
  ka::pthread_mutex_lock(queue->mutex);
  WaitForItem(queue);
  const Slot taken = Slots(queue)[queue->readIndex];
  queue->readIndex = (queue->readIndex + 1) % queue->capacity;
  if (queue->count == queue->capacity && queue->waitingPutters > 0) {
    ka::pthread_cond_signal(queue->notFull);
  }
  --queue->count;
  if (queue->count > 0 && queue->waitingTakers > 0) ka::pthread_cond_signal(queue->notEmpty);
  if (queue->count == 0 && queue->waitingDrainers > 0) ka::pthread_cond_signal(queue->empty);
  ka::pthread_mutex_unlock(queue->mutex);
  if (item) *item = taken.item;
  if (value) *value = taken.value;
}

void* BlockingQueue_Pop(BlockingQueue* queue) {
  void* item = nullptr;
  BlockingQueue_Pop2(queue, &item, nullptr);
  return item;
}

void* BlockingQueue_Peek(BlockingQueue* queue) {
  if (!queue) return nullptr;
  ka::pthread_mutex_lock(queue->mutex);
  WaitForItem(queue);
  void* item = Slots(queue)[queue->readIndex].item;
  if (queue->count > 0 && queue->waitingTakers > 0) ka::pthread_cond_signal(queue->notEmpty);
  ka::pthread_mutex_unlock(queue->mutex);
  return item;
}

void BlockingQueue_WaitEmpty(BlockingQueue* queue) {
  if (!queue) return;
  ka::pthread_mutex_lock(queue->mutex);
  while (queue->count > 0) {
    ++queue->waitingDrainers;
    ka::pthread_cond_wait(queue->empty, queue->mutex);
    --queue->waitingDrainers;
  }
  if (queue->waitingDrainers > 0) ka::pthread_cond_signal(queue->empty);
  ka::pthread_mutex_unlock(queue->mutex);
}
