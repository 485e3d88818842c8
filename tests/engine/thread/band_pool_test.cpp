// Band pool: every band of every job runs exactly once, before Run returns,
// with both condition-variable implementations; bands really run at once;
// a pool that has no threads runs them on the caller.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <vector>

#include "engine/thread/band_pool.h"
#include "engine/thread/ka_pthread_testing.h"

namespace {

struct Tally {
  std::vector<std::atomic<int32_t>> runs;
  std::atomic<int32_t> badCount{0};
  int32_t expectedCount = 0;
  explicit Tally(size_t n) : runs(n) {}
};

void CountBand(void* context, int32_t band, int32_t bandCount) {
  Tally* tally = static_cast<Tally*>(context);
  if (bandCount != tally->expectedCount) tally->badCount.fetch_add(1);
  tally->runs[size_t(band)].fetch_add(1);
}

void RunManyJobs() {
  for (int32_t threads : {1, 2, 3, ka::kBandPoolMax}) {
    ka::BandPool* pool = ka::BandPool_Create(threads);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(ka::BandPool_Bands(pool), threads);
    for (int32_t job = 0; job < 300; ++job) {
      const int32_t count = 1 + job % 13;  // fewer, as many and more bands than threads
      Tally tally{size_t(count)};
      tally.expectedCount = count;
      ka::BandPool_Run(pool, count, CountBand, &tally);
      for (int32_t band = 0; band < count; ++band)
        ASSERT_EQ(tally.runs[size_t(band)].load(), 1) << threads << " threads, job " << job << ", band " << band;
      ASSERT_EQ(tally.badCount.load(), 0);
    }
    ka::BandPool_Destroy(pool);
  }
}

class BandPoolTest : public ::testing::Test {
 protected:
  void TearDown() override { ka::pthread_test_select_cond(nullptr); }
};

TEST_F(BandPoolTest, EveryBandRunsOnceWithEitherConditionKind) {
  RunManyJobs();
  ka::pthread_test_force_emulated_cond();
  RunManyJobs();
}

// Each of two bands waits (a bounded while) for the other to start: only
// two threads at once get both to see the other.
struct Meeting {
  std::atomic<int32_t> started{0};
  std::atomic<int32_t> met{0};
};

void MeetBand(void* context, int32_t, int32_t) {
  Meeting* m = static_cast<Meeting*>(context);
  m->started.fetch_add(1);
  const DWORD until = GetTickCount() + 10000;
  while (m->started.load() < 2 && int32_t(GetTickCount() - until) < 0) Sleep(0);
  if (m->started.load() >= 2) m->met.fetch_add(1);
}

TEST_F(BandPoolTest, BandsRunAtOnce) {
  ka::BandPool* pool = ka::BandPool_Create(2);
  ASSERT_NE(pool, nullptr);
  Meeting meeting;
  ka::BandPool_Run(pool, 2, MeetBand, &meeting);
  EXPECT_EQ(meeting.met.load(), 2);
  ka::BandPool_Destroy(pool);
}

TEST_F(BandPoolTest, WithoutThreadsTheCallerRunsEveryBand) {
  for (ka::BandPool* pool : {static_cast<ka::BandPool*>(nullptr), ka::BandPool_Create(1)}) {
    EXPECT_EQ(ka::BandPool_Bands(pool), 1);
    Tally tally(5);
    tally.expectedCount = 5;
    ka::BandPool_Run(pool, 5, CountBand, &tally);
    for (auto& r : tally.runs) EXPECT_EQ(r.load(), 1);
    ka::BandPool_Destroy(pool);
  }
  EXPECT_GE(ka::BandPool_DefaultBands(), 1);
  EXPECT_LE(ka::BandPool_DefaultBands(), ka::kBandPoolMax);
  // The machine's pool: one thread per processor beyond the caller's, none
  // on a single processor.
  ka::BandPool* machine = ka::BandPool_CreateDefault();
  EXPECT_EQ(machine != nullptr, ka::BandPool_DefaultBands() > 1);
  if (machine) EXPECT_EQ(ka::BandPool_Bands(machine), ka::BandPool_DefaultBands());
  ka::BandPool_Destroy(machine);
}

}  // namespace
