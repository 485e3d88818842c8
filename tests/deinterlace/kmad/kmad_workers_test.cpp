// The motion pass's helper threads: every Run reaches exactly the helpers it
// asks for, whether they are spinning for the next job, asleep, or not yet
// started when the first job comes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "deinterlace/kmad/kmad_workers.h"

namespace {

TEST(KmadWorkers, FirstJobReachesHelpersThatStartLate) {
  for (int round = 0; round < 20; ++round) {
    KmadWorkers w(7);
    std::atomic<int> runs{0};
    w.Run(7, [&] { runs.fetch_add(1); });
    EXPECT_EQ(runs.load(), 8) << "round " << round;
  }
}

TEST(KmadWorkers, EachRunReachesTheHelpersItAsksFor) {
  KmadWorkers w(5);
  ASSERT_EQ(w.helpers(), 5);
  std::atomic<int> runs{0};
  for (int i = 0; i < 3000; ++i) {
    const int n = i % 8;  // up to 7: more than there are helpers
    runs.store(0);
    w.Run(n, [&] { runs.fetch_add(1); });
    ASSERT_EQ(runs.load(), (n > 5 ? 5 : n) + 1) << "run " << i;
  }
}

TEST(KmadWorkers, SleepingHelpersAndCallerAreWoken) {
  KmadWorkers w(3);
  std::atomic<int> runs{0};
  for (int i = 0; i < 4; ++i) {
    // Long enough for the helpers to stop spinning and sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    runs.store(0);
    // A helper slower than the caller's spin puts the caller to sleep too.
    w.Run(3, [&] {
      if (runs.fetch_add(1) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    EXPECT_EQ(runs.load(), 4) << "run " << i;
  }
}

TEST(KmadWorkers, NoHelpersRunsTheCallerAlone) {
  KmadWorkers w(0);
  int runs = 0;
  w.Run(4, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

}  // namespace
