// SpinUntil: sees a condition that is already true, one that another thread
// makes true while it spins, and one that turns true only at the time limit;
// gives up, false, on a condition that never turns true.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/sync/spin_wait.h"

namespace {

using std::chrono::microseconds;
using std::chrono::steady_clock;

TEST(SpinWait, AConditionAlreadyTrueNeedsOneLook) {
  for (microseconds limit : {microseconds(0), microseconds(1000)}) {
    int looks = 0;
    EXPECT_TRUE(ka::SpinUntil([&] { return ++looks > 0; }, limit));
    EXPECT_EQ(looks, 1);
  }
}

TEST(SpinWait, GivesUpOnAConditionThatStaysFalse) {
  for (microseconds limit : {microseconds(0), microseconds(30), microseconds(500)}) {
    int looks = 0;
    EXPECT_FALSE(ka::SpinUntil([&] { return ++looks < 0; }, limit)) << limit.count();
    EXPECT_GT(looks, 1) << limit.count();
  }
}

// A condition that turns true just after the limit is caught by the look at
// the limit, so a waiter that then goes to sleep never misses what the spin
// could still see.
TEST(SpinWait, LooksOnceMoreAtTheLimit) {
  for (microseconds limit : {microseconds(0), microseconds(200)}) {
    const auto start = steady_clock::now();
    EXPECT_TRUE(ka::SpinUntil([&] { return steady_clock::now() - start > limit; }, limit));
  }
}

// Another thread sets the flag while the caller spins, before or after the
// spin starts yielding; the limit is far beyond any delay here.
TEST(SpinWait, SeesAnotherThreadsStore) {
  for (int delayUs : {0, 10, 100, 2000}) {
    std::atomic<bool> flag{false};
    std::thread setter([&] {
      std::this_thread::sleep_for(microseconds(delayUs));
      flag.store(true);
    });
    EXPECT_TRUE(ka::SpinUntil([&] { return flag.load(); }, microseconds(20000000))) << delayUs;
    setter.join();
  }
}

}  // namespace
