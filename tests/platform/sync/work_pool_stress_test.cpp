// Work pool under many short jobs: thousands of runs of 1 .. 2N + 1 parts on
// pools of two to sixteen threads, jobs arriving right away, while the
// workers still spin, just as they give up spinning and after they fell
// asleep; the pool destroyed while its workers spin or sleep. Each part adds
// one to its own counter, and after every run every counter of every recent
// job is exactly what it must be: a part run twice, lost, or run late for a
// job already returned shows up at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sync/work_pool.h"

namespace {

constexpr int32_t kMaxCount = 2 * ka::kWorkPoolMaxThreads + 1;
constexpr int32_t kRecent = 4;  // recent jobs whose counters are checked

// The counters of the jobs whose number has the same value modulo kRecent.
struct Counters {
  std::atomic<int32_t> runs[kMaxCount];
  std::atomic<int32_t> badCount{0};
  int32_t count = 0;              // parts of the current job
  int32_t expected[kMaxCount]{};  // runs every part must have had so far
  Counters() {
    for (auto& r : runs) r.store(0);
  }
};

void AddRun(void* context, int32_t part, int32_t partCount) {
  Counters* counters = static_cast<Counters*>(context);
  if (partCount != counters->count || part < 0 || part >= partCount) {
    counters->badCount.fetch_add(1);
    return;
  }
  counters->runs[part].fetch_add(1);
}

// Spins `us` microseconds: the gaps between jobs must fall around the
// workers' spin limit, finer than a sleep can be timed.
void BusyFor(int32_t us) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
  while (std::chrono::steady_clock::now() < until) {
  }
}

// Gaps between jobs, in microseconds: none, shorter than the spin, around
// the spin limit, and (negative) a real sleep of that many milliseconds so
// the workers are asleep when the job comes.
constexpr int32_t kGaps[] = {0, 0, 5, 50, 300, 800, 950, 1000, 1050, 1200, 2100, -1, 0, 1500, -3, 990};

// With gaps, the first stretch of jobs comes without any, so that the
// workers spin when the gaps begin.
void RunJobs(int32_t threads, int32_t jobs, bool withGaps) {
  ka::WorkPool* pool = ka::WorkPool_Create(threads);
  ASSERT_NE(pool, nullptr);
  ASSERT_EQ(ka::WorkPool_Threads(pool), threads);
  std::vector<Counters> recent(kRecent);
  const int32_t maxCount = 2 * threads + 1;
  for (int32_t job = 0; job < jobs; ++job) {
    Counters& counters = recent[size_t(job % kRecent)];
    counters.count = 1 + (job * 7 + job / 5) % maxCount;
    for (int32_t part = 0; part < counters.count; ++part) ++counters.expected[part];
    if (withGaps && job >= 60) {
      const int32_t gap = kGaps[size_t(job) % (sizeof(kGaps) / sizeof(kGaps[0]))];
      if (gap < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(-gap));
      } else {
        BusyFor(gap);
      }
    }
    ka::WorkPool_Run(pool, counters.count, AddRun, &counters);
    for (int32_t s = 0; s < kRecent; ++s) {
      ASSERT_EQ(recent[size_t(s)].badCount.load(), 0) << threads << " threads, job " << job;
      for (int32_t part = 0; part < kMaxCount; ++part)
        ASSERT_EQ(recent[size_t(s)].runs[part].load(), recent[size_t(s)].expected[part])
            << threads << " threads, job " << job << ", slot " << s << ", part " << part;
    }
  }
  ka::WorkPool_Destroy(pool);
}

TEST(WorkPoolStress, ThousandsOfShortJobsRunEveryPartOnce) {
  for (int32_t threads : {2, 3, 5, ka::kWorkPoolMaxThreads}) RunJobs(threads, 3000, false);
}

TEST(WorkPoolStress, JobsArriveAsWorkersGiveUpSpinning) {
  for (int32_t threads : {2, 4, ka::kWorkPoolMaxThreads}) RunJobs(threads, 260, true);
}

// Several callers at once, each checking its own recent jobs.
TEST(WorkPoolStress, CallersRaceForWorkers) {
  ka::WorkPool* pool = ka::WorkPool_Create(6);
  ASSERT_NE(pool, nullptr);
  std::vector<std::thread> callers;
  std::atomic<int32_t> wrong{0};
  for (int32_t c = 0; c < 4; ++c)
    callers.emplace_back([&, c] {
      std::vector<Counters> recent(kRecent);
      for (int32_t job = 0; job < 1500; ++job) {
        Counters& counters = recent[size_t(job % kRecent)];
        counters.count = 1 + (job * 5 + c) % 13;
        for (int32_t part = 0; part < counters.count; ++part) ++counters.expected[part];
        ka::WorkPool_Run(pool, counters.count, AddRun, &counters);
        for (const Counters& r : recent)
          for (int32_t part = 0; part < kMaxCount; ++part)
            if (r.runs[part].load() != r.expected[part] || r.badCount.load()) wrong.fetch_add(1);
      }
    });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  ka::WorkPool_Destroy(pool);
}

// Destroyed right after creation (workers perhaps not started), right after
// a job (workers spinning), and after a sleep (workers asleep): every
// worker must see the close and be joined.
TEST(WorkPoolStress, DestroyWhileWorkersSpinOrSleep) {
  for (int32_t round = 0; round < 40; ++round) {
    const int32_t threads = 2 + round % (ka::kWorkPoolMaxThreads - 1);
    ka::WorkPool* pool = ka::WorkPool_Create(threads);
    ASSERT_NE(pool, nullptr);
    const int32_t jobs = round % 3 == 0 ? 0 : round % 3 == 1 ? 2 : 40;
    Counters counters;
    counters.count = threads;
    for (int32_t job = 0; job < jobs; ++job) ka::WorkPool_Run(pool, threads, AddRun, &counters);
    for (int32_t part = 0; part < threads; ++part) ASSERT_EQ(counters.runs[part].load(), jobs);
    if (round % 4 == 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ka::WorkPool_Destroy(pool);
  }
}

}  // namespace
