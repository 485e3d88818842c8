// Mutexes: lock counting, refused relocks and unlocks, mutual exclusion.
#include <gtest/gtest.h>

#include "engine/thread/ka_pthread.h"

namespace {

TEST(Mutex, NormalMutexRefusesRelockAndStaysLockedOnce) {
  ka::KaPthreadMutex mutex = {};
  ASSERT_EQ(ka::pthread_mutex_init(&mutex, nullptr), 0);
  // Unlocking before any lock is refused and must not take the count below zero; the next lock
  // still brings it to exactly 1.
  EXPECT_EQ(ka::pthread_mutex_unlock(&mutex), 22);
  EXPECT_EQ(ka::pthread_mutex_lock(&mutex), 0);
  // A second lock by the owner returns an error at once. It neither blocks the thread on itself
  // nor raises the count, so the single unlock below is enough to free the mutex.
  EXPECT_EQ(ka::pthread_mutex_lock(&mutex), 22);
  EXPECT_EQ(mutex.lockCount, 1);
  EXPECT_EQ(ka::pthread_mutex_unlock(&mutex), 0);
  EXPECT_EQ(ka::pthread_mutex_unlock(&mutex), 22);
  EXPECT_EQ(ka::pthread_mutex_destroy(&mutex), 0);
}

TEST(Mutex, RecursiveMutexCountsEveryLock) {
  ka::KaPthreadMutex mutex = {};
  const int32_t type = ka::kPthreadMutexRecursive;
  ASSERT_EQ(ka::pthread_mutex_init(&mutex, &type), 0);
  EXPECT_EQ(ka::pthread_mutex_lock(&mutex), 0);
  EXPECT_EQ(ka::pthread_mutex_lock(&mutex), 0);
  // Two locks need two unlocks; the third unlock finds the count at 0 and is refused.
  EXPECT_EQ(mutex.lockCount, 2);
  EXPECT_EQ(ka::pthread_mutex_unlock(&mutex), 0);
  EXPECT_EQ(ka::pthread_mutex_unlock(&mutex), 0);
  EXPECT_EQ(ka::pthread_mutex_unlock(&mutex), 22);
  EXPECT_EQ(ka::pthread_mutex_destroy(&mutex), 0);
}

TEST(Mutex, MissingOrDestroyedMutexIsRefused) {
  ka::KaPthreadMutex never = {};
  EXPECT_EQ(ka::pthread_mutex_init(nullptr, nullptr), 22);
  for (ka::KaPthreadMutex* mutex : {static_cast<ka::KaPthreadMutex*>(nullptr), &never}) {
    EXPECT_EQ(ka::pthread_mutex_lock(mutex), 22);
    EXPECT_EQ(ka::pthread_mutex_unlock(mutex), 22);
    EXPECT_EQ(ka::pthread_mutex_destroy(mutex), 22);
  }
  ka::KaPthreadMutex mutex = {};
  ASSERT_EQ(ka::pthread_mutex_init(&mutex, nullptr), 0);
  ASSERT_EQ(ka::pthread_mutex_destroy(&mutex), 0);
  // The cleared section puts the struct back in the zeroed state, which the loop above showed to
  // be refused.
  EXPECT_EQ(mutex.section, nullptr);
  EXPECT_EQ(ka::pthread_mutex_lock(&mutex), 22);
  EXPECT_EQ(ka::pthread_mutex_destroy(&mutex), 22);
}

// value is a plain int, so the mutex alone keeps the increments of the threads apart.
struct Counter {
  ka::KaPthreadMutex mutex;
  int value;
};

// Reads and writes value in separate steps, so that two threads inside the lock together would
// lose an increment. Returns 1 as soon as a lock or unlock fails.
int32_t CountUp(void* argument) {
  Counter* counter = static_cast<Counter*>(argument);
  for (int i = 0; i < 20000; ++i) {
    if (ka::pthread_mutex_lock(&counter->mutex) != 0) return 1;
    const int seen = counter->value;
    // True for 313 of the 20000 passes (0, 64, up to 19968), enough to provoke overlaps without
    // yielding on every pass.
    if (i % 64 == 0) SwitchToThread();  // invite the other thread into the gap
    counter->value = seen + 1;
    if (ka::pthread_mutex_unlock(&counter->mutex) != 0) return 1;
  }
  return 0;
}

TEST(Mutex, ExcludesOtherThreads) {
  Counter counter = {{}, 0};
  ASSERT_EQ(ka::pthread_mutex_init(&counter.mutex, nullptr), 0);
  ka::KaPthreadThread threads[4] = {};
  for (auto& thread : threads) ASSERT_EQ(ka::pthread_create(&thread, nullptr, &CountUp, &counter), 0);
  for (auto& thread : threads) {
    // CountUp never returns -1, so a join that stored no exit code would fail the check below.
    int32_t code = -1;
    EXPECT_EQ(ka::pthread_join(thread, &code), 0);
    EXPECT_EQ(code, 0);
  }
  // Four threads of 20000 increments make 80000; an update lost in the gap would leave the total
  // lower.
  EXPECT_EQ(counter.value, 4 * 20000);
  EXPECT_EQ(ka::pthread_mutex_destroy(&counter.mutex), 0);
}

}  // namespace
