#include "engine/thread/band_pool.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "engine/thread/ka_pthread.h"
#include "platform/sync/spin_wait.h"

namespace ka {

namespace {

// How long a worker keeps looking for the next job before it sleeps: longer
// than the gap between the bands of one frame's passes and those of the next
// frame on a busy stream, short enough that an idle stream gives its
// processors back.
constexpr std::chrono::microseconds kWorkerSpin(1000);
// How long the caller spins for the workers' last bands before it sleeps.
constexpr std::chrono::microseconds kCallerSpin(2000);

// What one job runs. A job's record is rewritten only two jobs later, so a
// worker that read the job's number can read its record; whatever it reads
// after the pool moved on is thrown away when its take fails.
struct Job {
  std::atomic<BandFn> fn{nullptr};
  std::atomic<void*> context{nullptr};
  std::atomic<int32_t> count{0};
};

uint32_t JobOf(uint64_t claim) { return uint32_t(claim >> 32); }
uint32_t BandOf(uint64_t claim) { return uint32_t(claim); }

}  // namespace

// Every atomic below is sequentially consistent: the sleepers count and the
// job word, and the caller's flag and the count of unfinished bands, pair up
// so that a thread going to sleep and the thread that would wake it always
// see each other.
struct BandPool {
  KaPthreadMutex mutex{};
  KaPthreadCond work{};  // a job is waiting, or the pool is closing
  KaPthreadCond done{};  // the last band of the job finished
  Job jobs[2];           // by the job number's lowest bit
  // The job's number (upper half) and the first band nobody has taken (lower
  // half) in one word, so that a band is taken only from the job whose
  // number its taker read.
  std::atomic<uint64_t> claim{0};
  std::atomic<int32_t> unfinished{0};  // bands of the job not finished yet
  std::atomic<int32_t> sleepers{0};    // workers asleep on `work`
  std::atomic<bool> callerAsleep{false};
  std::atomic<bool> closing{false};
  uint32_t lastJob = 0;  // the caller's own count
  int32_t threadCount = 0;
  KaPthreadThread threads[kBandPoolMax]{};
};

namespace {

void FinishBand(BandPool* pool) {
  if (pool->unfinished.fetch_sub(1) == 1 && pool->callerAsleep.load()) {
    pthread_mutex_lock(&pool->mutex);
    pthread_cond_signal(&pool->done);
    pthread_mutex_unlock(&pool->mutex);
  }
}

// Takes and runs bands of job `number` until none is left.
void RunBands(BandPool* pool, uint32_t number) {
  const Job& job = pool->jobs[number & 1];
  uint64_t claim = pool->claim.load();
  for (;;) {
    if (JobOf(claim) != number) return;
    const int32_t count = job.count.load();
    const uint32_t band = BandOf(claim);
    if (band >= uint32_t(count)) return;
    // The take succeeds only while the job is still the pool's, so `count`
    // was this job's; till the band is finished the job cannot end, so its
    // record stays.
    if (!pool->claim.compare_exchange_weak(claim, claim + 1)) continue;
    job.fn.load()(job.context.load(), int32_t(band), count);
    FinishBand(pool);
    claim = pool->claim.load();
  }
}

int32_t Worker(void* argument) {
  BandPool* pool = static_cast<BandPool*>(argument);
  // The number before any job: a worker that starts late still sees the
  // first job as new.
  uint32_t seen = 0;
  for (;;) {
    auto fresh = [&] { return pool->closing.load() || JobOf(pool->claim.load()) != seen; };
    if (!SpinUntil(fresh, kWorkerSpin)) {
      pthread_mutex_lock(&pool->mutex);
      // Counted asleep before the last look: either the look sees the new
      // job or the caller sees a sleeper and wakes it.
      pool->sleepers.fetch_add(1);
      while (!fresh()) pthread_cond_wait(&pool->work, &pool->mutex);
      pool->sleepers.fetch_sub(1);
      pthread_mutex_unlock(&pool->mutex);
    }
    if (pool->closing.load()) {
      // Whoever else sleeps must see the close too.
      pthread_mutex_lock(&pool->mutex);
      pthread_cond_signal(&pool->work);
      pthread_mutex_unlock(&pool->mutex);
      return 0;
    }
    seen = JobOf(pool->claim.load());
    RunBands(pool, seen);
  }
}

}  // namespace

int32_t BandPool_DefaultBands() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const int32_t n = int32_t(info.dwNumberOfProcessors);
  return n < 1 ? 1 : (n > kBandPoolMax ? kBandPoolMax : n);
}

BandPool* BandPool_Create(int32_t bands) {
  if (bands > kBandPoolMax) bands = kBandPoolMax;
  BandPool* pool = new (std::nothrow) BandPool();
  if (!pool) return nullptr;
  if (pthread_mutex_init(&pool->mutex, nullptr) != kPthreadOk) {
    delete pool;
    return nullptr;
  }
  if (pthread_cond_init(&pool->work, nullptr) != kPthreadOk ||
      pthread_cond_init(&pool->done, nullptr) != kPthreadOk) {
    pthread_cond_destroy(&pool->work);
    pthread_mutex_destroy(&pool->mutex);
    delete pool;
    return nullptr;
  }
  for (int32_t i = 0; i + 1 < bands; ++i) {
    if (pthread_create(&pool->threads[i], nullptr, Worker, pool) != kPthreadOk) {
      BandPool_Destroy(pool);
      return nullptr;
    }
    ++pool->threadCount;
  }
  return pool;
}

BandPool* BandPool_CreateDefault() {
  const int32_t n = BandPool_DefaultBands();
  return n > 1 ? BandPool_Create(n) : nullptr;
}

void BandPool_Destroy(BandPool* pool) {
  if (!pool) return;
  pool->closing.store(true);
  pthread_mutex_lock(&pool->mutex);
  pthread_cond_signal(&pool->work);
  pthread_mutex_unlock(&pool->mutex);
  for (int32_t i = 0; i < pool->threadCount; ++i) pthread_join(pool->threads[i], nullptr);
  pthread_cond_destroy(&pool->done);
  pthread_cond_destroy(&pool->work);
  pthread_mutex_destroy(&pool->mutex);
  delete pool;
}

int32_t BandPool_Bands(const BandPool* pool) { return pool ? pool->threadCount + 1 : 1; }

void BandPool_Run(BandPool* pool, int32_t bandCount, BandFn fn, void* context) {
  if (bandCount <= 0) return;
  if (!pool || pool->threadCount == 0 || bandCount == 1) {
    for (int32_t band = 0; band < bandCount; ++band) fn(context, band, bandCount);
    return;
  }
  const uint32_t number = ++pool->lastJob;
  Job& job = pool->jobs[number & 1];
  job.fn.store(fn);
  job.context.store(context);
  job.count.store(bandCount);
  pool->unfinished.store(bandCount);
  pool->claim.store(uint64_t(number) << 32);
  // Spinning workers see the job by themselves; wake only sleepers, no more
  // than can find a band (the caller takes one itself).
  if (pool->sleepers.load() > 0) {
    pthread_mutex_lock(&pool->mutex);
    int32_t wake = pool->sleepers.load();
    if (wake > bandCount - 1) wake = bandCount - 1;
    for (int32_t i = 0; i < wake; ++i) pthread_cond_signal(&pool->work);
    pthread_mutex_unlock(&pool->mutex);
  }

  RunBands(pool, number);
  if (!SpinUntil([pool] { return pool->unfinished.load() == 0; }, kCallerSpin)) {
    pthread_mutex_lock(&pool->mutex);
    pool->callerAsleep.store(true);
    while (pool->unfinished.load() != 0) pthread_cond_wait(&pool->done, &pool->mutex);
    pool->callerAsleep.store(false);
    pthread_mutex_unlock(&pool->mutex);
  }
}

}  // namespace ka
