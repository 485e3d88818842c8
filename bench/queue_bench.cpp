// What a hand-off through the stage queues costs: items pass a relay of
// capacity-1 queues, each drained by a worker that peeks, works and pops as a
// stage object does; the last worker busies itself for a fixed time per item,
// as the engine's slowest stage would. The producer's time per item against
// that fixed time is the relay's cost.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "bench.h"
#include "engine/queue/blocking_queue.h"
#include "engine/thread/ka_pthread.h"

namespace {

char g_stop;

struct Worker {
  BlockingQueue* in = nullptr;
  BlockingQueue* out = nullptr;  // null at the end of the relay
  double busySeconds = 0;
  ka::KaPthreadThread thread = {};
};

void BusyFor(double seconds) {
  if (seconds <= 0) return;
  LARGE_INTEGER f, t0, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t0);
  const LONGLONG ticks = LONGLONG(seconds * double(f.QuadPart));
  do QueryPerformanceCounter(&t);
  while (t.QuadPart - t0.QuadPart < ticks);
}

int32_t WorkerLoop(void* argument) {
  Worker* w = static_cast<Worker*>(argument);
  for (;;) {
    void* item = BlockingQueue_Peek(w->in);
    if (item != &g_stop) {
      if (w->out) BlockingQueue_Push(w->out, item);
      BusyFor(w->busySeconds);
    }
    BlockingQueue_Pop(w->in);
    if (item == &g_stop) break;
  }
  if (w->out) BlockingQueue_Push(w->out, &g_stop);
  return 0;
}

// Seconds per item through `stages` workers, the last busy for busySeconds.
double RelaySecondsPerItem(int stages, double busySeconds, kabench::Run& run) {
  std::vector<Worker> workers(stages);
  for (Worker& w : workers) w.in = BlockingQueue_Create(1);
  for (int i = 0; i + 1 < stages; ++i) workers[i].out = workers[i + 1].in;
  workers.back().busySeconds = busySeconds;
  for (Worker& w : workers) ka::pthread_create(&w.thread, nullptr, &WorkerLoop, &w);
  char item;
  run.Measure([&] { BlockingQueue_Push(workers.front().in, &item); });
  BlockingQueue_Push(workers.front().in, &g_stop);
  for (Worker& w : workers) ka::pthread_join(w.thread, nullptr);
  for (Worker& w : workers) BlockingQueue_Destroy(w.in);
  return run.seconds_per_iteration();
}

}  // namespace

// Five workers, as in the engine's chain for a same-size conversion; the
// last one busy for 130 us, about a 1080p YV12 to NV12 conversion.
KA_BENCH("queue/relay_5_stages_130us", QueueRelay) {
  const double busy = 130e-6;
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
    kabench::Run r;
    const double s = RelaySecondsPerItem(5, busy, r);
    if (s < best) {
      best = s;
      run = r;
    }
  }
  kabench::Run idle;
  const double handOff = RelaySecondsPerItem(5, 0, idle);
  std::printf("relay %.1f us per item against %.1f us of work: %.3f; %.1f us without work\n",
              best * 1e6, busy * 1e6, best / busy, handOff * 1e6);
}
