#include "deinterlace/kmad/kmad_wavefront.h"

#include <atomic>
#include <thread>
#include <vector>

#include "deinterlace/kmad/kmad.h"
#include "platform/sync/spin_wait.h"
#include "platform/sync/work_pool.h"

namespace {

// Waits of this many pauses (tens of microseconds, many blocks' time) mean
// that the row above's worker has lost its processor: give ours away.
constexpr int kSpinsBeforeYield = 2000;

// Each row's counter on its own cache line: the worker of a row writes it
// after every block while the worker of the next row reads it.
struct alignas(64) RowProgress {
  std::atomic<int> done{0};  // blocks of the row whose search is finished
};

class Wavefront {
 public:
  Wavefront(int across, int down) : across_(across), down_(down), rows_(down) {}

  // Takes block rows in order until none is left.
  void Rows(KmadBlockJob* job) {
    for (;;) {
      const int r = next_row_.fetch_add(1, std::memory_order_relaxed);
      if (r >= down_) return;
      int finished = 0;                 // blocks of this row finished
      int above = r > 0 ? 0 : across_;  // blocks known searched in the row above
      for (int col = 0; col < across_; ++col) {
        for (int idle = 0; above <= col;) {
          above = rows_[r - 1].done.load(std::memory_order_acquire);
          if (above > col) break;
          if (finished < col) {
            job->Finish(r, finished++);
          } else if (++idle < kSpinsBeforeYield) {
            ka::CpuRelax();
          } else {
            std::this_thread::yield();
          }
        }
        job->Search(r, col);
        rows_[r].done.store(col + 1, std::memory_order_release);
      }
      while (finished < across_) job->Finish(r, finished++);
    }
  }

 private:
  const int across_, down_;
  alignas(64) std::atomic<int> next_row_{0};
  std::vector<RowProgress> rows_;
};

}  // namespace

int kmad_WavefrontWorkers(const KmadContext* c) {
  int n = c->motion_threads;
  // Fewer than two rows per worker leaves the extra workers waiting.
  if (n > c->blocks_down / 2) n = c->blocks_down / 2;
  if (n > kKmadMaxWorkers) n = kKmadMaxWorkers;
  // Rows wait for the rows above: more workers than the pool gives a job now
  // would wait for threads that are not coming.
  if (n > ka::WorkPool_ThreadsNow(c->pool)) n = ka::WorkPool_ThreadsNow(c->pool);
  return n < 1 ? 1 : n;
}

namespace {

struct WavefrontRun {
  Wavefront* wavefront;
  KmadBlockJob* const* jobs;
};

// Part p of the run is worker p of the wavefront, with its own job.
void RunWavefrontPart(void* context, int32_t part, int32_t) {
  WavefrontRun* run = static_cast<WavefrontRun*>(context);
  run->wavefront->Rows(run->jobs[part]);
}

}  // namespace

void kmad_RunWavefront(KmadContext* c, KmadBlockJob* const* jobs, int n) {
  Wavefront w(c->blocks_across, c->blocks_down);
  if (n <= 1 || !c->pool) {
    w.Rows(jobs[0]);
    return;
  }
  // A worker that starts late finds the rows taken and returns: the rows
  // wait only for rows already taken, never for a part not yet started.
  WavefrontRun run = {&w, jobs};
  ka::WorkPool_Run(c->pool, n, RunWavefrontPart, &run);
}
