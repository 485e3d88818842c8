// Bounded blocking queue of untyped pointers: the hand-off between the
// interpolator's threads. Producers block while it is full, consumers while it
// is empty, and a third kind of caller can block until it is full again, which
// is how "every worker (or job) has come back" is awaited. Items are not
// owned; a null item is a legal item. Every operation on a null queue returns
// at once (Pop then returns null).
#pragma once
#include <stdint.h>

#include "engine/thread/ka_pthread.h"

struct BlockingPtrQueue {
  int32_t head;           // ring slot of the oldest item
  int32_t tail;           // ring slot the next Push fills
  int32_t count;
  int32_t capacity;
  int32_t pop_waiters;
  int32_t push_waiters;   // in Push or PushFront
  int32_t empty_waiters;  // no operation waits for empty; stays 0
  int32_t full_waiters;   // in WaitFull
  // Each reference is set only once its object is initialised, so teardown
  // destroys exactly what exists.
  ka::KaPthreadMutex* mutex;
  ka::KaPthreadCond* not_empty;
  ka::KaPthreadCond* not_full;
  ka::KaPthreadCond* empty;
  ka::KaPthreadCond* full;
  ka::KaPthreadMutex mutex_storage;
  ka::KaPthreadCond cond_storage[4];
  void* items[1];  // capacity slots
};

// Null for a capacity below 1 or when memory or a lock cannot be had.
BlockingPtrQueue* BlockingPtrQueue_Create(int32_t capacity);
void BlockingPtrQueue_Destroy(BlockingPtrQueue* q);
void BlockingPtrQueue_Push(BlockingPtrQueue* q, void* item);
// Inserted before the head: the next item popped.
void BlockingPtrQueue_PushFront(BlockingPtrQueue* q, void* item);
void* BlockingPtrQueue_Pop(BlockingPtrQueue* q);
// Blocks until count equals capacity; changes nothing.
void BlockingPtrQueue_WaitFull(BlockingPtrQueue* q);
// Lend the queue's (normal, not recursive) lock to its user; no other
// operation of the same queue may run in between.
void BlockingPtrQueue_Lock(BlockingPtrQueue* q);
void BlockingPtrQueue_Unlock(BlockingPtrQueue* q);
