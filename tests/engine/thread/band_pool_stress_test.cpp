// Band pool under many short jobs: thousands of runs of 1 .. 2N + 1 bands on
// pools of one to eight threads, jobs arriving right away, while the workers
// still spin, just as they give up spinning and after they fell asleep; the
// pool destroyed while its workers spin or sleep. Each band adds one to its
// own counter, and after every run every counter of every recent job is
// exactly what it must be: a band run twice, lost, or run late for a job
// already returned shows up at once.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "engine/thread/band_pool.h"
#include "engine/thread/ka_pthread_testing.h"

namespace {

constexpr int32_t kMaxCount = 2 * ka::kBandPoolMax + 1;
constexpr int32_t kSlots = 4;  // recent jobs whose counters are checked

// The counters of the jobs whose number has the same value modulo kSlots.
struct Slot {
  std::atomic<int32_t> runs[kMaxCount];
  std::atomic<int32_t> badCount{0};
  int32_t count = 0;              // bands of the slot's current job
  int32_t expected[kMaxCount]{};  // runs every band must have had so far
  Slot() {
    for (auto& r : runs) r.store(0);
  }
};

void AddRun(void* context, int32_t band, int32_t bandCount) {
  Slot* slot = static_cast<Slot*>(context);
  if (bandCount != slot->count || band < 0 || band >= bandCount) {
    slot->badCount.fetch_add(1);
    return;
  }
  slot->runs[band].fetch_add(1);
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

void RunJobs(int32_t threads, int32_t jobs, bool withGaps) {
  ka::BandPool* pool = ka::BandPool_Create(threads);
  ASSERT_NE(pool, nullptr);
  ASSERT_EQ(ka::BandPool_Bands(pool), threads);
  std::vector<Slot> slots(kSlots);
  const int32_t maxCount = 2 * threads + 1;
  for (int32_t job = 0; job < jobs; ++job) {
    Slot& slot = slots[size_t(job % kSlots)];
    slot.count = 1 + (job * 7 + job / 5) % maxCount;
    for (int32_t band = 0; band < slot.count; ++band) ++slot.expected[band];
    if (withGaps) {
      const int32_t gap = kGaps[size_t(job) % (sizeof(kGaps) / sizeof(kGaps[0]))];
      if (gap < 0) {
        Sleep(DWORD(-gap));
      } else {
        BusyFor(gap);
      }
    }
    ka::BandPool_Run(pool, slot.count, AddRun, &slot);
    for (int32_t s = 0; s < kSlots; ++s) {
      ASSERT_EQ(slots[size_t(s)].badCount.load(), 0) << threads << " threads, job " << job;
      for (int32_t band = 0; band < kMaxCount; ++band)
        ASSERT_EQ(slots[size_t(s)].runs[band].load(), slots[size_t(s)].expected[band])
            << threads << " threads, job " << job << ", slot " << s << ", band " << band;
    }
  }
  ka::BandPool_Destroy(pool);
}

class BandPoolStress : public ::testing::Test {
 protected:
  void TearDown() override { ka::pthread_test_select_cond(nullptr); }
};

TEST_F(BandPoolStress, ThousandsOfShortJobsRunEveryBandOnce) {
  for (int32_t threads : {1, 2, 3, 5, ka::kBandPoolMax}) RunJobs(threads, 3000, false);
}

TEST_F(BandPoolStress, JobsArriveAsWorkersGiveUpSpinning) {
  for (bool emulated : {false, true}) {
    if (emulated) ka::pthread_test_force_emulated_cond();
    for (int32_t threads : {2, 4, ka::kBandPoolMax}) RunJobs(threads, 160, true);
  }
}

// Destroyed right after creation (workers perhaps not started), right after
// a job (workers spinning), and after a sleep (workers asleep): every
// worker must see the close and be joined.
TEST_F(BandPoolStress, DestroyWhileWorkersSpinOrSleep) {
  for (bool emulated : {false, true}) {
    if (emulated) ka::pthread_test_force_emulated_cond();
    for (int32_t round = 0; round < 40; ++round) {
      const int32_t threads = 2 + round % (ka::kBandPoolMax - 1);
      ka::BandPool* pool = ka::BandPool_Create(threads);
      ASSERT_NE(pool, nullptr);
      const int32_t jobs = round % 3;
      Slot slot;
      slot.count = threads;
      for (int32_t job = 0; job < jobs; ++job) ka::BandPool_Run(pool, threads, AddRun, &slot);
      for (int32_t band = 0; band < threads; ++band) ASSERT_EQ(slot.runs[band].load(), jobs);
      if (round % 4 == 3) Sleep(5);
      ka::BandPool_Destroy(pool);
    }
  }
}

}  // namespace
