// The network's threads: every index of a run exactly once, runs back to back
// (threads still looking for work) and after pauses (threads asleep), every
// slot below the count, and threads joined whether they spin or sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "nn/nn_workers.h"

TEST(NnWorkers, EveryIndexOnceInBackToBackAndPausedRuns) {
  for (unsigned threads : {1u, 4u, 9u}) {
    NnWorkers w;
    ASSERT_TRUE(w.Start(threads, false));
    EXPECT_EQ(threads, w.count());
    for (int run = 0; run < 60; ++run) {
      const uint32_t n = uint32_t(run % 7 == 0 ? 0 : run * 3 % 50 + 1);
      std::vector<std::atomic<int>> hits(n);
      std::atomic<bool> badSlot{false};
      w.ForEach(n, [&](uint32_t i, unsigned slot) {
        hits[i].fetch_add(1);
        if (slot >= threads) badSlot = true;
      });
      for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(1, hits[i].load()) << "run " << run << " index " << i;
      EXPECT_FALSE(badSlot);
      // Now and then a pause longer than the threads look for work.
      if (run % 20 == 19) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

TEST(NnWorkers, JoinedWhileLookingForWorkOrAsleep) {
  for (int pause : {0, 5}) {
    NnWorkers w;
    ASSERT_TRUE(w.Start(6, false));
    std::atomic<int> sum{0};
    w.ForEach(100, [&](uint32_t i, unsigned) { sum += int(i); });
    EXPECT_EQ(4950, sum.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  }  // the destructor joins
}
