// The interpolator's bounded pointer queue: ring order, wrap-around, front
// insertion, and blocking hand-offs that lose no wake-up.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "interp/runtime/blocking_ptr_queue.h"

namespace {

void* P(int n) { return reinterpret_cast<void*>(static_cast<uintptr_t>(n)); }

struct QueueDeleter {
  void operator()(BlockingPtrQueue* q) const { BlockingPtrQueue_Destroy(q); }
};
using Queue = std::unique_ptr<BlockingPtrQueue, QueueDeleter>;

// Spins (yielding) until the queue counts `n` waiters of the given kind: the
// other threads are then certainly asleep inside the operation.
void UntilWaiting(BlockingPtrQueue* q, int32_t BlockingPtrQueue::*waiters, int n) {
  for (;;) {
    BlockingPtrQueue_Lock(q);
    const int32_t now = q->*waiters;
    BlockingPtrQueue_Unlock(q);
    if (now >= n) return;
    std::this_thread::yield();
  }
}

TEST(PointerQueue, CapacityBelowOneIsRefused) {
  EXPECT_EQ(BlockingPtrQueue_Create(0), nullptr);
  EXPECT_EQ(BlockingPtrQueue_Create(-3), nullptr);
}

TEST(PointerQueue, NullQueueOperationsReturnAtOnce) {
  BlockingPtrQueue_Push(nullptr, P(1));
  BlockingPtrQueue_PushFront(nullptr, P(1));
  BlockingPtrQueue_WaitFull(nullptr);
  BlockingPtrQueue_Lock(nullptr);
  BlockingPtrQueue_Unlock(nullptr);
  BlockingPtrQueue_Destroy(nullptr);
  EXPECT_EQ(BlockingPtrQueue_Pop(nullptr), nullptr);
}

TEST(PointerQueue, PushFrontGoesBeforeTheHead) {
  Queue q(BlockingPtrQueue_Create(4));
  for (int i : {1, 2, 3}) BlockingPtrQueue_Push(q.get(), P(i));
  BlockingPtrQueue_PushFront(q.get(), P(9));
  for (int want : {9, 1, 2, 3}) EXPECT_EQ(BlockingPtrQueue_Pop(q.get()), P(want));
}

TEST(PointerQueue, RingIndicesWrap) {
  Queue q(BlockingPtrQueue_Create(3));
  for (int i = 1; i <= 5; ++i) {
    BlockingPtrQueue_Push(q.get(), P(i));
    if (i <= 4) EXPECT_EQ(BlockingPtrQueue_Pop(q.get()), P(i));
  }
  EXPECT_EQ(q->head, 1);
  EXPECT_EQ(q->tail, 2);
  EXPECT_EQ(q->count, 1);
  EXPECT_EQ(q->items[1], P(5));
  BlockingPtrQueue_Push(q.get(), P(6));
  EXPECT_EQ(q->items[2], P(6));
  EXPECT_EQ(q->tail, 0);

  Queue e(BlockingPtrQueue_Create(3));
  BlockingPtrQueue_PushFront(e.get(), P(7));
  EXPECT_EQ(e->head, 2);
  EXPECT_EQ(e->items[2], P(7));
}

TEST(PointerQueue, NullItemIsAnItem) {
  Queue q(BlockingPtrQueue_Create(2));
  BlockingPtrQueue_Push(q.get(), nullptr);
  EXPECT_EQ(q->count, 1);
  EXPECT_EQ(BlockingPtrQueue_Pop(q.get()), nullptr);
  EXPECT_EQ(q->count, 0);
}

// n consumers asleep on an empty queue; n items pushed in a row wake them all,
// one item each, although only the first push signals.
TEST(PointerQueue, ConsumersPassTheWakeOn) {
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    Queue q(BlockingPtrQueue_Create(4));
    std::vector<void*> got(n, P(-1));
    std::vector<std::thread> consumers;
    for (int i = 0; i < n; ++i) consumers.emplace_back([&, i] { got[i] = BlockingPtrQueue_Pop(q.get()); });
    UntilWaiting(q.get(), &BlockingPtrQueue::pop_waiters, n);
    for (int i = 1; i <= n; ++i) BlockingPtrQueue_Push(q.get(), P(i));
    for (std::thread& t : consumers) t.join();
    std::vector<bool> seen(n + 1, false);
    for (void* g : got) seen[reinterpret_cast<uintptr_t>(g)] = true;
    for (int i = 1; i <= n; ++i) EXPECT_TRUE(seen[i]) << i;
  }
}

// n producers asleep on a full queue, Push and PushFront by turns; n pops in
// a row let them all in, and every item comes out exactly once.
TEST(PointerQueue, ProducersPassTheWakeOn) {
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    Queue q(BlockingPtrQueue_Create(3));
    for (int i = 0; i < 3; ++i) BlockingPtrQueue_Push(q.get(), P(100 + i));
    std::vector<std::thread> producers;
    for (int i = 0; i < n; ++i)
      producers.emplace_back([&, i] {
        if (i % 2) BlockingPtrQueue_PushFront(q.get(), P(i + 1));
        else BlockingPtrQueue_Push(q.get(), P(i + 1));
      });
    UntilWaiting(q.get(), &BlockingPtrQueue::push_waiters, n);
    std::multiset<void*> out;
    for (int i = 0; i < n; ++i) out.insert(BlockingPtrQueue_Pop(q.get()));
    for (std::thread& t : producers) t.join();
    EXPECT_EQ(q->count, 3);
    for (int i = 0; i < 3; ++i) out.insert(BlockingPtrQueue_Pop(q.get()));
    std::multiset<void*> want = {P(100), P(101), P(102)};
    for (int i = 1; i <= n; ++i) want.insert(P(i));
    EXPECT_EQ(out, want);
  }
}

// WaitFull returns at once on a full queue; otherwise every waiter returns
// once the missing item arrives.
TEST(PointerQueue, WaitFullWakesEveryWaiter) {
  Queue full(BlockingPtrQueue_Create(1));
  BlockingPtrQueue_Push(full.get(), P(1));
  BlockingPtrQueue_WaitFull(full.get());

  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    Queue q(BlockingPtrQueue_Create(2));
    BlockingPtrQueue_Push(q.get(), P(1));
    std::atomic<int> returned{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < n; ++i) waiters.emplace_back([&] {
      BlockingPtrQueue_WaitFull(q.get());
      ++returned;
    });
    UntilWaiting(q.get(), &BlockingPtrQueue::full_waiters, n);
    EXPECT_EQ(returned.load(), 0);
    BlockingPtrQueue_Push(q.get(), P(2));
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(returned.load(), n);
    EXPECT_EQ(q->count, 2);
  }
}

}  // namespace
