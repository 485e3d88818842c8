/*
 * A ring buffer guarded by one mutex, with condition variables that are signalled only when a
 * waiter is counted. Push and PushFront wait for room, Pop waits for an item, and all three change
 * the ring and the count under the lock. Signals wake one thread at a time, and a woken thread
 * passes the wake-up on while the state still allows another to proceed. The waiter counters are
 * therefore part of the protocol and may change only with the mutex held.
 */
#include "interp/runtime/blocking_ptr_queue.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

using namespace ka;

namespace {

// Waits on cond while blocked() holds, counted in *waiters. A wake-up
// without a signal, or one whose item another thread took first, only
// repeats the loop.
template <class Blocked>
void WaitWhile(BlockingPtrQueue* q, KaPthreadCond* cond, int32_t* waiters, Blocked blocked) {
  // The predicate is tested before the first wait, so a state that already holds needs no signal.
  // pthread_cond_wait releases the mutex while asleep and holds it again on return, which keeps
  // the counter updates protected.
  while (blocked()) {
    ++*waiters;
    pthread_cond_wait(cond, q->mutex);
    --*waiters;
  }
}

// After an item went in: wake a consumer on leaving empty, pass a producer's
// wake-up on while room is left, and wake full-waiters on becoming full.
void AfterInsert(BlockingPtrQueue* q) {
  // Tested before the increment: zero here means the queue is just leaving empty. Further
  // consumers are woken in turn by Pop.
  if (q->count == 0 && q->pop_waiters > 0) pthread_cond_signal(q->not_empty);
  ++q->count;
  if (q->count < q->capacity && q->push_waiters > 0) pthread_cond_signal(q->not_full);
  if (q->count == q->capacity && q->full_waiters > 0) pthread_cond_signal(q->full);
}

}  // namespace

BlockingPtrQueue* BlockingPtrQueue_Create(int32_t capacity) {
  if (capacity < 1) return nullptr;
  const size_t size = offsetof(BlockingPtrQueue, items) + size_t(capacity) * sizeof(void*);
  // Zeroed memory gives an empty ring and null references, which Destroy relies on when creation
  // fails halfway.
  BlockingPtrQueue* q = static_cast<BlockingPtrQueue*>(calloc(1, size));
  if (!q) return nullptr;
  if (pthread_mutex_init(&q->mutex_storage, nullptr) != kPthreadOk) {
    BlockingPtrQueue_Destroy(q);
    return nullptr;
  }
  q->mutex = &q->mutex_storage;
  KaPthreadCond** refs[4] = {&q->not_empty, &q->not_full, &q->empty, &q->full};
  for (int i = 0; i < 4; ++i) {
    if (pthread_cond_init(&q->cond_storage[i], nullptr) != kPthreadOk) {
      BlockingPtrQueue_Destroy(q);
      return nullptr;
    }
    *refs[i] = &q->cond_storage[i];
  }
  q->capacity = capacity;
  return q;
}

void BlockingPtrQueue_Destroy(BlockingPtrQueue* q) {
  if (!q) return;
  // No thread may still be using or waiting on the queue. Pointers left in the ring are dropped,
  // not freed.
  if (q->mutex) pthread_mutex_destroy(q->mutex);
  q->mutex = nullptr;
  KaPthreadCond** refs[4] = {&q->not_empty, &q->not_full, &q->empty, &q->full};
  for (KaPthreadCond** ref : refs) {
    if (*ref) pthread_cond_destroy(*ref);
    *ref = nullptr;
  }
  free(q);
}

void BlockingPtrQueue_Push(BlockingPtrQueue* q, void* item) {
  if (!q) return;
  pthread_mutex_lock(q->mutex);
  WaitWhile(q, q->not_full, &q->push_waiters, [q] { return q->count >= q->capacity; });
  q->items[q->tail] = item;
  if (++q->tail >= q->capacity) q->tail -= q->capacity;
  AfterInsert(q);
  pthread_mutex_unlock(q->mutex);
}

void BlockingPtrQueue_PushFront(BlockingPtrQueue* q, void* item) {
  if (!q) return;
  pthread_mutex_lock(q->mutex);
  WaitWhile(q, q->not_full, &q->push_waiters, [q] { return q->count >= q->capacity; });
  // The head steps back and wraps: with capacity 4, head 0 becomes -1 and then 3.
  if (--q->head < 0) q->head += q->capacity;
  q->items[q->head] = item;
  AfterInsert(q);
  pthread_mutex_unlock(q->mutex);
}

void* BlockingPtrQueue_Pop(BlockingPtrQueue* q) {
  if (!q) return nullptr;
  pthread_mutex_lock(q->mutex);
  WaitWhile(q, q->not_empty, &q->pop_waiters, [q] { return q->count <= 0; });
  void* item = q->items[q->head];
  if (++q->head >= q->capacity) q->head -= q->capacity;
  // Tested before the decrement, so it fires only on leaving full; AfterInsert passes the wake-up
  // to further producers.
  if (q->count == q->capacity && q->push_waiters > 0) pthread_cond_signal(q->not_full);
  --q->count;
  if (q->count > 0 && q->pop_waiters > 0) pthread_cond_signal(q->not_empty);
  if (q->count == 0 && q->empty_waiters > 0) pthread_cond_signal(q->empty);
  pthread_mutex_unlock(q->mutex);
  return item;
}

void BlockingPtrQueue_WaitFull(BlockingPtrQueue* q) {
  if (!q) return;
  pthread_mutex_lock(q->mutex);
  WaitWhile(q, q->full, &q->full_waiters, [q] { return q->count < q->capacity; });
  // Others waiting for the same state get the wake-up passed on.
  if (q->full_waiters > 0) pthread_cond_signal(q->full);
  // Once the lock is released a Pop may end the full state, so the caller learns only that the
  // queue was full at that moment.
  pthread_mutex_unlock(q->mutex);
}

void BlockingPtrQueue_Lock(BlockingPtrQueue* q) {
  if (q) pthread_mutex_lock(q->mutex);
}

void BlockingPtrQueue_Unlock(BlockingPtrQueue* q) {
  if (q) pthread_mutex_unlock(q->mutex);
}
