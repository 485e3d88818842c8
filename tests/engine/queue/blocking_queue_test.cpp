// Blocking queue, run under both condition-variable implementations.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "cond_sets.h"
#include "engine/queue/blocking_queue.h"
#include "engine/thread/ka_pthread.h"

namespace {

// Numbers stand in for pointers and are never dereferenced. Zero would become a null pointer,
// which is also what a pop from a null queue returns, so the tests use non-zero numbers.
void* Item(intptr_t n) { return reinterpret_cast<void*>(n); }

// The parameter is the set of condition-variable functions; the instantiation at the end of the
// file runs each TEST_P once per set.
class Queue : public CondSetTest {};

TEST(QueueCreate, RefusesCapacitiesItCannotHold) {
  // Besides zero and negative capacities, INT_MAX is refused too, so a caller must check for null
  // even when the capacity is positive.
  for (int32_t capacity : {0, -1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(BlockingQueue_Create(capacity), nullptr) << capacity;
  }
}

TEST(QueueCreate, NullQueueReturnsAtOnce) {
  BlockingQueue_Push2(nullptr, Item(1), 1);
  BlockingQueue_Push(nullptr, Item(1));
  BlockingQueue_PushFront(nullptr, Item(1));
  // The outputs are preset to 9 to show that Pop2 on a null queue leaves the item untouched
  // instead of clearing it.
  void* item = Item(9);
  int32_t value = 9;
  BlockingQueue_Pop2(nullptr, &item, &value);
  EXPECT_EQ(item, Item(9));
  EXPECT_EQ(BlockingQueue_Pop(nullptr), nullptr);
  EXPECT_EQ(BlockingQueue_Peek(nullptr), nullptr);
  BlockingQueue_WaitEmpty(nullptr);
  BlockingQueue_Destroy(nullptr);
}

// Pushes at both ends across the ring's wrap-around point.
TEST_P(Queue, KeepsOrderAndValuesAcrossTheWrap) {
  BlockingQueue* queue = BlockingQueue_Create(3);
  ASSERT_NE(queue, nullptr);
  for (int round = 0; round < 4; ++round) {  // moves the read index all round the ring
    // Each round fills all three places, two at the back and one at the front. In round 1 the
    // queue then holds 31, 11, 21, and they come out in that order with values 0, 101 and 201; an
    // item pushed at the front carries the value 0.
    BlockingQueue_Push2(queue, Item(10 + round), 100 + round);
    BlockingQueue_Push2(queue, Item(20 + round), 200 + round);
    BlockingQueue_PushFront(queue, Item(30 + round));
    const struct {
      intptr_t item;
      int32_t value;
    } expected[] = {{30 + round, 0}, {10 + round, 100 + round}, {20 + round, 200 + round}};
    for (const auto& e : expected) {
      EXPECT_EQ(BlockingQueue_Peek(queue), Item(e.item));
      void* item = nullptr;
      int32_t value = -1;
      BlockingQueue_Pop2(queue, &item, &value);
      EXPECT_EQ(item, Item(e.item)) << "round " << round;
      EXPECT_EQ(value, e.value) << "round " << round;
    }
    // One more push and pop shifts the read position between rounds and leaves the queue empty
    // again. It also shows that Pop2 accepts null for both outputs.
    BlockingQueue_Push(queue, Item(5));
    BlockingQueue_Pop2(queue, nullptr, nullptr);
  }
  BlockingQueue_WaitEmpty(queue);  // empty: returns at once
  BlockingQueue_Destroy(queue);
}

// A helper thread that runs one blocking call and then raises its flag.
struct Blocked {
  // The helper thread works on this struct through a pointer, so a test must join the thread
  // before the struct goes out of scope. The item and the front flag matter to PushThenFlag alone;
  // WaitEmptyThenFlag ignores them.
  BlockingQueue* queue;
  void* item;
  bool front;
  volatile LONG done;
  ka::KaPthreadThread thread;
};

int32_t PushThenFlag(void* argument) {
  Blocked* b = static_cast<Blocked*>(argument);
  if (b->front) {
    BlockingQueue_PushFront(b->queue, b->item);
  } else {
    BlockingQueue_Push(b->queue, b->item);
  }
  // Raised only after the push has returned, so a zero flag means that the helper is still blocked
  // or has not got that far yet.
  InterlockedExchange(&b->done, 1);
  return 0;
}

int32_t WaitEmptyThenFlag(void* argument) {
  Blocked* b = static_cast<Blocked*>(argument);
  BlockingQueue_WaitEmpty(b->queue);
  InterlockedExchange(&b->done, 1);
  return 0;
}

void Start(Blocked* b, ka::KaPthreadStartRoutine routine) {
  // ASSERT_EQ needs a function that returns void, and on failure it leaves this helper but not the
  // test that called it.
  ASSERT_EQ(ka::pthread_create(&b->thread, nullptr, routine, b), 0);
}

// Gives a helper the chance to get as far as it can. The assertions hold
// whether it got there or not; the pause only makes a fault visible.
void LetHelpersRun() { Sleep(20); }

TEST_P(Queue, FullQueueBlocksPushUntilPopNotPeek) {
  BlockingQueue* queue = BlockingQueue_Create(1);
  ASSERT_NE(queue, nullptr);
  BlockingQueue_Push(queue, Item(1));
  Blocked pusher = {queue, Item(2), false, 0, {}};
  Start(&pusher, &PushThenFlag);
  LetHelpersRun();
  EXPECT_EQ(pusher.done, 0);
  // Peeking twice shows that the item stays in place, and the flag checked afterwards shows that a
  // peek makes no room for the waiting push.
  EXPECT_EQ(BlockingQueue_Peek(queue), Item(1));
  EXPECT_EQ(BlockingQueue_Peek(queue), Item(1));
  LetHelpersRun();
  EXPECT_EQ(pusher.done, 0);
  EXPECT_EQ(BlockingQueue_Pop(queue), Item(1));
  // The pop above freed the only place, so the push can finish. Joining first makes the flag final
  // before it is read.
  ASSERT_EQ(ka::pthread_join(pusher.thread, nullptr), 0);
  EXPECT_EQ(pusher.done, 1);
  EXPECT_EQ(BlockingQueue_Pop(queue), Item(2));
  BlockingQueue_Destroy(queue);
}

TEST_P(Queue, PushFrontOnAFullQueueBlocksUntilAnItemIsTaken) {
  constexpr int kCapacity = 64;
  BlockingQueue* queue = BlockingQueue_Create(kCapacity);
  ASSERT_NE(queue, nullptr);
  for (int i = 0; i < kCapacity; ++i) BlockingQueue_Push(queue, Item(100 + i));
  Blocked pusher = {queue, Item(7), true, 0, {}};
  Start(&pusher, &PushThenFlag);
  LetHelpersRun();
  EXPECT_EQ(pusher.done, 0);
  EXPECT_EQ(BlockingQueue_Pop(queue), Item(100));
  // The join must come before the next pop. Otherwise that pop could take 101 before the helper
  // has put 7 at the front.
  ASSERT_EQ(ka::pthread_join(pusher.thread, nullptr), 0);
  EXPECT_EQ(BlockingQueue_Pop(queue), Item(7));
  for (int i = 1; i < kCapacity; ++i) EXPECT_EQ(BlockingQueue_Pop(queue), Item(100 + i));
  BlockingQueue_Destroy(queue);
}

TEST_P(Queue, EveryDrainerReturnsOnceTheQueueEmpties) {
  BlockingQueue* queue = BlockingQueue_Create(4);
  ASSERT_NE(queue, nullptr);
  BlockingQueue_Push(queue, Item(1));
  BlockingQueue_Push(queue, Item(2));
  Blocked drainers[3] = {{queue, nullptr, false, 0, {}}, {queue, nullptr, false, 0, {}},
                         {queue, nullptr, false, 0, {}}};
  // All three helpers wait on the same condition. Taking the first of the two items must release
  // none of them, and taking the second must release all three; if just one were woken, a join
  // below would hang.
  for (auto& d : drainers) Start(&d, &WaitEmptyThenFlag);
  LetHelpersRun();
  EXPECT_EQ(BlockingQueue_Peek(queue), Item(1));
  BlockingQueue_Pop(queue);
  LetHelpersRun();
  for (auto& d : drainers) EXPECT_EQ(d.done, 0);
  BlockingQueue_Pop(queue);
  for (auto& d : drainers) {
    ASSERT_EQ(ka::pthread_join(d.thread, nullptr), 0);
    EXPECT_EQ(d.done, 1);
  }
  BlockingQueue_Destroy(queue);
}

// Many producers and consumers through a small ring: nothing lost, nothing
// taken twice, and the values travel with their items.
struct Traffic {
  // Each thread gets its own record, so the sums need no lock. Producers read the first number and
  // the count; consumers read the count and write the sum and the mismatches.
  BlockingQueue* queue;
  int first;
  int count;
  long long sum;
  int mismatches;
};

constexpr int kPerProducer = 2000;

int32_t Produce(void* argument) {
  Traffic* t = static_cast<Traffic*>(argument);
  for (int i = 0; i < t->count; ++i) {
    const int n = t->first + i;
    // Every seventh item goes in at the front without a value and arrives with 0; the others carry
    // the negated number. Front pushes upset the order, so the test compares sums and not
    // sequences.
    if (i % 7 == 0) {
      BlockingQueue_PushFront(t->queue, Item(n));
    } else {
      BlockingQueue_Push2(t->queue, Item(n), -n);
    }
  }
  return 0;
}

int32_t Consume(void* argument) {
  Traffic* t = static_cast<Traffic*>(argument);
  // The loop takes a fixed number of items, so the consumers' counts must add up to what the
  // producers push, or a pop would wait for ever.
  for (int i = 0; i < t->count; ++i) {
    void* item = nullptr;
    int32_t value = 0;
    BlockingQueue_Pop2(t->queue, &item, &value);
    const int n = static_cast<int>(reinterpret_cast<intptr_t>(item));
    // Zero is accepted because it marks a front push. Numbers start at 1, so a negated number can
    // never be mistaken for it.
    if (value != 0 && value != -n) ++t->mismatches;
    t->sum += n;
  }
  return 0;
}

TEST_P(Queue, ProducersAndConsumersLoseNothing) {
  constexpr int kThreads = 4;
  // Three places for eight threads make producers meet a full ring and consumers an empty one
  // again and again.
  BlockingQueue* queue = BlockingQueue_Create(3);
  ASSERT_NE(queue, nullptr);
  std::vector<Traffic> producers, consumers;
  for (int i = 0; i < kThreads; ++i) {
    // The ranges join without gaps: the producers start at 1, 2001, 4001 and 6001, covering 1 to
    // 8000. Both vectors are filled before any thread starts, because push_back may move the
    // records that the threads point to.
    producers.push_back({queue, 1 + i * kPerProducer, kPerProducer, 0, 0});
    consumers.push_back({queue, 0, kPerProducer, 0, 0});
  }
  std::vector<ka::KaPthreadThread> threads(2 * kThreads);
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_EQ(ka::pthread_create(&threads[i], nullptr, &Consume, &consumers[i]), 0);
    ASSERT_EQ(ka::pthread_create(&threads[kThreads + i], nullptr, &Produce, &producers[i]), 0);
  }
  for (auto& thread : threads) ASSERT_EQ(ka::pthread_join(thread, nullptr), 0);
  long long sum = 0;
  for (const Traffic& c : consumers) {
    sum += c.sum;
    EXPECT_EQ(c.mismatches, 0);
  }
  const long long n = static_cast<long long>(kThreads) * kPerProducer;
  // For 8000 items the sum must be 8000 * 8001 / 2 = 32004000. It is read after all the joins,
  // when no consumer can still be adding to its share.
  EXPECT_EQ(sum, n * (n + 1) / 2);
  BlockingQueue_WaitEmpty(queue);
  BlockingQueue_Destroy(queue);
}

KA_INSTANTIATE_FOR_COND_SETS(Queue);

}  // namespace
