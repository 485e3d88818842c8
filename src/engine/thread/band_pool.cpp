#include "engine/thread/band_pool.h"

#include <windows.h>

#include <cstdlib>
#include <new>

#include "engine/thread/ka_pthread.h"

namespace ka {

struct BandPool {
  KaPthreadMutex mutex;
  KaPthreadCond work;  // a band is waiting, or the pool is closing
  KaPthreadCond done;  // the last band of the job finished
  BandFn fn;
  void* context;
  int32_t count;     // bands of the current job
  int32_t next;      // first band nobody has taken
  int32_t finished;  // bands done
  bool closing;
  int32_t threadCount;
  KaPthreadThread threads[kBandPoolMax];
};

namespace {

// Takes the next band of the running job under the lock; false when none is left.
bool TakeBand(BandPool* pool, int32_t* band) {
  if (pool->next >= pool->count) return false;
  *band = pool->next++;
  return true;
}

void FinishBand(BandPool* pool) {
  pthread_mutex_lock(&pool->mutex);
  if (++pool->finished == pool->count) pthread_cond_signal(&pool->done);
  pthread_mutex_unlock(&pool->mutex);
}

int32_t Worker(void* argument) {
  BandPool* pool = static_cast<BandPool*>(argument);
  for (;;) {
    pthread_mutex_lock(&pool->mutex);
    int32_t band = 0;
    while (!pool->closing && !TakeBand(pool, &band)) pthread_cond_wait(&pool->work, &pool->mutex);
    if (pool->closing) {
      // Whoever else waits must see the close too.
      pthread_cond_signal(&pool->work);
      pthread_mutex_unlock(&pool->mutex);
      return 0;
    }
    const BandFn fn = pool->fn;
    void* const context = pool->context;
    const int32_t count = pool->count;
    pthread_mutex_unlock(&pool->mutex);
    fn(context, band, count);
    FinishBand(pool);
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
  pthread_mutex_lock(&pool->mutex);
  pool->closing = true;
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
  pthread_mutex_lock(&pool->mutex);
  pool->fn = fn;
  pool->context = context;
  pool->count = bandCount;
  pool->next = 0;
  pool->finished = 0;
  pthread_mutex_unlock(&pool->mutex);
  // One wake-up per worker that can find a band; the caller takes one itself.
  const int32_t wake = bandCount - 1 < pool->threadCount ? bandCount - 1 : pool->threadCount;
  for (int32_t i = 0; i < wake; ++i) pthread_cond_signal(&pool->work);

  for (;;) {
    pthread_mutex_lock(&pool->mutex);
    int32_t band = 0;
    const bool took = TakeBand(pool, &band);
    pthread_mutex_unlock(&pool->mutex);
    if (!took) break;
    fn(context, band, bandCount);
    FinishBand(pool);
  }
  pthread_mutex_lock(&pool->mutex);
  while (pool->finished < pool->count) pthread_cond_wait(&pool->done, &pool->mutex);
  pool->count = 0;
  pool->next = 0;
  pthread_mutex_unlock(&pool->mutex);
}

}  // namespace ka
