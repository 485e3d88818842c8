// Work pool: every part of every job runs once before Run returns; parts
// really run at once; several callers share one pool, and a caller never
// waits for workers busy with another caller's job; sleeping workers and a
// sleeping caller are woken; a pool without workers runs every part on the
// caller; workers that find jobs coming slowly sleep instead of spinning.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/sync/work_pool.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Looks at done() every `pause` until it is true (true) or `limit` passed
// (false): a bound on waits that would otherwise hang a broken pool's test.
template <typename Done>
bool WaitUntil(Done done, std::chrono::seconds limit, std::chrono::microseconds pause) {
  const auto until = steady_clock::now() + limit;
  while (!done()) {
    if (steady_clock::now() > until) return false;
    std::this_thread::sleep_for(pause);
  }
  return true;
}

struct Tally {
  std::vector<std::atomic<int32_t>> runs;
  std::atomic<int32_t> badCount{0};
  int32_t expectedCount = 0;
  explicit Tally(size_t n) : runs(n), expectedCount(int32_t(n)) {}
};

void CountPart(void* context, int32_t part, int32_t partCount) {
  Tally* tally = static_cast<Tally*>(context);
  if (partCount != tally->expectedCount || part < 0 || part >= partCount)
    tally->badCount.fetch_add(1);
  else
    tally->runs[size_t(part)].fetch_add(1);
}

// Runs `jobs` jobs of 1 .. 13 parts and checks each as it returns.
void RunCountedJobs(ka::WorkPool* pool, int32_t jobs, const char* who) {
  for (int32_t job = 0; job < jobs; ++job) {
    const int32_t count = 1 + job % 13;  // fewer, as many and more parts than threads
    Tally tally{size_t(count)};
    ka::WorkPool_Run(pool, count, CountPart, &tally);
    for (int32_t part = 0; part < count; ++part)
      ASSERT_EQ(tally.runs[size_t(part)].load(), 1) << who << ", job " << job << ", part " << part;
    ASSERT_EQ(tally.badCount.load(), 0) << who;
  }
}

TEST(WorkPool, EveryPartRunsOnce) {
  for (int32_t threads : {2, 3, ka::kWorkPoolMaxThreads}) {
    ka::WorkPool* pool = ka::WorkPool_Create(threads);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(ka::WorkPool_Threads(pool), threads);
    RunCountedJobs(pool, 300, "one caller");
    ka::WorkPool_Destroy(pool);
  }
}

// Each of two parts waits (a bounded while) for the other to start: only
// two threads at once get both to see the other.
struct Meeting {
  std::atomic<int32_t> started{0};
  std::atomic<int32_t> met{0};
};

void MeetPart(void* context, int32_t, int32_t) {
  Meeting* m = static_cast<Meeting*>(context);
  m->started.fetch_add(1);
  if (WaitUntil([m] { return m->started.load() >= 2; }, std::chrono::seconds(10), std::chrono::microseconds(0)))
    m->met.fetch_add(1);
}

TEST(WorkPool, PartsRunAtOnce) {
  ka::WorkPool* pool = ka::WorkPool_Create(2);
  ASSERT_NE(pool, nullptr);
  for (int32_t round = 0; round < 3; ++round) {
    Meeting meeting;
    ka::WorkPool_Run(pool, 2, MeetPart, &meeting);
    EXPECT_EQ(meeting.met.load(), 2) << round;
    // The second and third rounds find the worker asleep.
    std::this_thread::sleep_for(milliseconds(5));
  }
  ka::WorkPool_Destroy(pool);
}

TEST(WorkPool, SeveralCallersShareOnePool) {
  ka::WorkPool* pool = ka::WorkPool_Create(5);
  ASSERT_NE(pool, nullptr);
  std::vector<std::thread> callers;
  for (int32_t c = 0; c < 6; ++c) callers.emplace_back([pool] { RunCountedJobs(pool, 400, "shared"); });
  for (std::thread& t : callers) t.join();
  ka::WorkPool_Destroy(pool);
}

// A job whose parts hold every worker until a flag is set, and a second job
// whose caller sets the flag only when its own job returned: the second
// caller must finish its job by itself.
struct Held {
  std::atomic<bool> release{false};
  std::atomic<int32_t> holding{0};
  std::atomic<int32_t> timedOut{0};
};

void HoldPart(void* context, int32_t, int32_t) {
  Held* held = static_cast<Held*>(context);
  held->holding.fetch_add(1);
  if (!WaitUntil([held] { return held->release.load(); }, std::chrono::seconds(20), std::chrono::microseconds(200)))
    held->timedOut.fetch_add(1);
}

TEST(WorkPool, NoJobWaitsForAPoolBusyWithAnother) {
  constexpr int32_t kThreads = 4;
  ka::WorkPool* pool = ka::WorkPool_Create(kThreads);
  ASSERT_NE(pool, nullptr);
  // Jobs back to back first, so that every worker spins and takes a part.
  RunCountedJobs(pool, 200, "warm-up");
  Held held;
  std::thread first([&] { ka::WorkPool_Run(pool, 2 * kThreads, HoldPart, &held); });
  // Every worker and the first caller hold a part.
  WaitUntil([&] { return held.holding.load() >= kThreads; }, std::chrono::seconds(10), milliseconds(1));
  EXPECT_EQ(held.holding.load(), kThreads);
  Tally tally(7);
  ka::WorkPool_Run(pool, 7, CountPart, &tally);
  held.release.store(true);
  first.join();
  for (auto& r : tally.runs) EXPECT_EQ(r.load(), 1);
  EXPECT_EQ(held.holding.load(), 2 * kThreads);
  EXPECT_EQ(held.timedOut.load(), 0);
  ka::WorkPool_Destroy(pool);
}

void SlowSecondPart(void* context, int32_t, int32_t) {
  // Slower than the caller's spin: the caller sleeps too.
  if (static_cast<std::atomic<int32_t>*>(context)->fetch_add(1) == 1)
    std::this_thread::sleep_for(milliseconds(5));
}

TEST(WorkPool, SleepingWorkersAndCallerAreWoken) {
  ka::WorkPool* pool = ka::WorkPool_Create(4);
  ASSERT_NE(pool, nullptr);
  for (int32_t i = 0; i < 4; ++i) {
    std::this_thread::sleep_for(milliseconds(5));  // the workers sleep by now
    std::atomic<int32_t> runs{0};
    ka::WorkPool_Run(pool, 4, SlowSecondPart, &runs);
    EXPECT_EQ(runs.load(), 4) << "run " << i;
  }
  ka::WorkPool_Destroy(pool);
}

TEST(WorkPool, WithoutWorkersTheCallerRunsEveryPart) {
  EXPECT_EQ(ka::WorkPool_Create(1), nullptr);
  EXPECT_EQ(ka::WorkPool_Create(0), nullptr);
  EXPECT_EQ(ka::WorkPool_Threads(nullptr), 1);
  Tally tally(5);
  ka::WorkPool_Run(nullptr, 5, CountPart, &tally);
  for (auto& r : tally.runs) EXPECT_EQ(r.load(), 1);
  ka::WorkPool_Run(nullptr, 0, CountPart, &tally);  // no parts: nothing runs
  EXPECT_EQ(tally.badCount.load(), 0);

  EXPECT_GE(ka::ProcessorCount(), 1);
  EXPECT_GE(ka::WorkPool_DefaultThreads(), 1);
  EXPECT_LE(ka::WorkPool_DefaultThreads(), ka::kWorkPoolMaxThreads);
  EXPECT_LE(ka::WorkPool_DefaultThreads(), ka::ProcessorCount());
  // The machine's pool: a worker per processor beyond the caller's, none on
  // a single processor.
  ka::WorkPool* machine = ka::WorkPool_CreateDefault();
  EXPECT_EQ(machine != nullptr, ka::WorkPool_DefaultThreads() > 1);
  if (machine) {
    EXPECT_EQ(ka::WorkPool_Threads(machine), ka::WorkPool_DefaultThreads());
  }
  ka::WorkPool_Destroy(machine);
}

// The processor time of the whole process so far, in milliseconds.
double ProcessCpuMs() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto ms = [](const FILETIME& t) {
    return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
  };
  return ms(kernel) + ms(user);
#else
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
#endif
}

void NoWork(void*, int32_t, int32_t) {}

// Jobs 10 ms apart, as frames at their real rate come: workers that spun
// after each would burn a millisecond each per job; sleeping at once they
// burn next to nothing.
TEST(WorkPool, WorkersSleepWhenJobsComeSlowly) {
  constexpr int32_t kThreads = 8;
  ka::WorkPool* pool = ka::WorkPool_Create(kThreads);
  ASSERT_NE(pool, nullptr);
  // First a fast stretch, so the pool has been spinning.
  for (int32_t job = 0; job < 200; ++job) ka::WorkPool_Run(pool, kThreads, NoWork, nullptr);
  constexpr int32_t kJobs = 40;
  const double before = ProcessCpuMs();
  for (int32_t job = 0; job < kJobs; ++job) {
    std::this_thread::sleep_for(milliseconds(10));
    ka::WorkPool_Run(pool, kThreads, NoWork, nullptr);
  }
  const double spent = ProcessCpuMs() - before;
  // Spinning would cost (kThreads - 1) ms a job; a quarter of that is far
  // above what waking the workers costs.
  EXPECT_LT(spent, kJobs * (kThreads - 1) / 4.0) << spent << " ms of processor time";
  ka::WorkPool_Destroy(pool);
}

}  // namespace
