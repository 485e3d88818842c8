#include "platform/sync/work_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/sync/spin_wait.h"

namespace ka {

namespace {

// How long a worker keeps looking for the next job before it sleeps, when it
// spins at all: longer than the gap between one frame's jobs and the next
// frame's on a stream that comes as fast as it can be processed.
constexpr std::chrono::microseconds kWorkerSpin(1000);
// How long a caller spins for the parts that workers still run before it
// sleeps: they are running, so they end soon unless their thread lost its
// processor.
constexpr std::chrono::microseconds kCallerSpin(2000);
// Workers spin only while at most this many of the last 64 jobs came later
// than kWorkerSpin after the end of the job before (with no other job
// running): the time a worker that ran out of parts would have spun for it.
// A stream at its real rate (a frame every 20 or 40 ms, a few jobs per
// frame) has a pause every few jobs, so its workers sleep at once; a stream
// that comes as fast as it can, or whose stages cannot keep up, has only
// the odd pause of a busy system.
constexpr int32_t kPausesToSleep = 3;
// With this many pauses among the last 64 jobs (a pause every few jobs) the
// stream comes at its real rate, and a job wakes only kWakeWhenSlow workers:
// a frame then has its whole period for its work, every wake-up costs a
// sleep and a wake in the server, and threads that wait for each other (a
// wavefront) burn what they wait. Between the two counts a stream is busy
// with the odd pause, and a job wakes every sleeper it has parts for.
constexpr int32_t kPausesOfSlowStream = 8;
constexpr int32_t kWakeWhenSlow = 1;

// Jobs that can be in progress at once: more than the threads that post
// them. A caller that finds every slot taken does its job alone.
constexpr int32_t kSlots = 32;

int64_t NowMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One job in progress. The record belongs to the pool, so a worker may read
// it at any time; the ticket in `claim` tells whose job it holds. A part is
// taken by raising the part number in the same word as the ticket, so a take
// succeeds only on the job whose ticket the taker read, and till that part is
// finished the job cannot end and its record cannot be rewritten. The claim
// word is cleared when the job ends, before the next job's fields go in.
struct alignas(64) Slot {
  // The job's ticket (upper half, 0: none) and the first part nobody has
  // taken (lower half).
  std::atomic<uint64_t> claim{0};
  std::atomic<WorkFn> fn{nullptr};
  std::atomic<void*> context{nullptr};
  std::atomic<int32_t> count{0};
  std::atomic<int32_t> unfinished{0};  // parts not finished yet
  std::atomic<bool> owned{false};      // a caller holds the slot
  std::atomic<bool> ownerAsleep{false};
  std::condition_variable done;        // the last part finished
};

uint32_t TicketOf(uint64_t claim) { return uint32_t(claim >> 32); }
uint32_t PartOf(uint64_t claim) { return uint32_t(claim); }

}  // namespace

// Every atomic is sequentially consistent: the sleepers count and the posted
// count, and a caller's flag and its count of unfinished parts, pair up so
// that a thread going to sleep and the thread that would wake it always see
// each other.
class WorkPool {
 public:
  explicit WorkPool(int32_t workers) {
    for (int32_t i = 0; i < workers; ++i) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // fewer workers only cost time
      }
    }
  }

  ~WorkPool() {
    closing_.store(true);
    {
      std::lock_guard<std::mutex> lock(mutex_);
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  int32_t threads() const { return int32_t(threads_.size()) + 1; }

  int32_t threadsNow() const {
    const int32_t all = threads();
    return !JobsComeSlowly() || all <= kWakeWhenSlow + 1 ? all : kWakeWhenSlow + 1;
  }

  void Run(int32_t partCount, WorkFn fn, void* context) {
    Slot* slot = threads_.empty() ? nullptr : TakeSlot();
    if (!slot) {
      for (int32_t part = 0; part < partCount; ++part) fn(context, part, partCount);
      return;
    }
    slot->fn.store(fn);
    slot->context.store(context);
    slot->count.store(partCount);
    slot->unfinished.store(partCount);
    slot->claim.store(uint64_t(NextTicket()) << 32);
    NoteArrival(running_.fetch_add(1) > 0);
    posted_.fetch_add(1);
    // Spinning workers see the job by themselves; wake only sleepers, no
    // more than can find a part (the caller takes one itself).
    if (sleepers_.load() > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      int32_t wake = sleepers_.load();
      if (wake > partCount - 1) wake = partCount - 1;
      if (JobsComeSlowly() && wake > kWakeWhenSlow) wake = kWakeWhenSlow;
      for (int32_t i = 0; i < wake; ++i) work_.notify_one();
    }

    while (TakePart(*slot)) {
    }
    if (!SpinUntil([slot] { return slot->unfinished.load() == 0; }, kCallerSpin)) {
      std::unique_lock<std::mutex> lock(mutex_);
      slot->ownerAsleep.store(true);
      slot->done.wait(lock, [slot] { return slot->unfinished.load() == 0; });
      slot->ownerAsleep.store(false);
    }
    // Closed before the record is rewritten: a worker that read this job's
    // ticket and the next job's part count must fail its take.
    slot->claim.store(0);
    slot->owned.store(false);
    if (running_.fetch_sub(1) == 1) idleSince_.store(NowMicroseconds());
  }

 private:
  Slot* TakeSlot() {
    for (Slot& slot : slots_) {
      bool expected = false;
      if (!slot.owned.load() && slot.owned.compare_exchange_strong(expected, true)) return &slot;
    }
    return nullptr;
  }

  uint32_t NextTicket() {
    uint32_t ticket = tickets_.fetch_add(1) + 1;
    while (ticket == 0) ticket = tickets_.fetch_add(1) + 1;
    return ticket;
  }

  // Notes whether the job came after a pause.
  void NoteArrival(bool another_runs) {
    const bool pause = !another_runs && NowMicroseconds() - idleSince_.load() > kWorkerSpin.count();
    uint64_t last = pauses_.load();
    while (!pauses_.compare_exchange_weak(last, last << 1 | (pause ? 1 : 0))) {
    }
  }

  // Pauses among the last 64 jobs, counted up to `limit`.
  int32_t RecentPauses(int32_t limit) const {
    int32_t count = 0;
    for (uint64_t p = pauses_.load(); p && count < limit; p &= p - 1) ++count;
    return count;
  }
  bool JobsComeClose() const { return RecentPauses(kPausesToSleep) < kPausesToSleep; }
  bool JobsComeSlowly() const { return RecentPauses(kPausesOfSlowStream) >= kPausesOfSlowStream; }

  // Takes and runs one part of the slot's job; false when none is left.
  bool TakePart(Slot& slot) {
    uint64_t claim = slot.claim.load();
    for (;;) {
      if (TicketOf(claim) == 0) return false;
      const int32_t count = slot.count.load();
      const uint32_t part = PartOf(claim);
      if (part >= uint32_t(count)) return false;
      const WorkFn fn = slot.fn.load();
      void* const context = slot.context.load();
      if (!slot.claim.compare_exchange_weak(claim, claim + 1)) continue;
      fn(context, int32_t(part), count);
      if (slot.unfinished.fetch_sub(1) == 1 && slot.ownerAsleep.load()) {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.done.notify_one();
      }
      return true;
    }
  }

  void Work() {
    for (;;) {
      // Read before the look: a job posted after it changes the count.
      const uint32_t seen = posted_.load();
      if (closing_.load()) return;
      bool ran = false;
      for (Slot& slot : slots_)
        while (TakePart(slot)) ran = true;
      if (ran) continue;
      auto fresh = [&] { return closing_.load() || posted_.load() != seen; };
      if (JobsComeClose() && SpinUntil(fresh, kWorkerSpin)) continue;
      std::unique_lock<std::mutex> lock(mutex_);
      // Counted asleep before the last look: either the look sees the new
      // job or its caller sees a sleeper and wakes it.
      sleepers_.fetch_add(1);
      work_.wait(lock, fresh);
      sleepers_.fetch_sub(1);
    }
  }

  Slot slots_[kSlots];
  std::atomic<uint32_t> posted_{0};   // jobs posted so far
  std::atomic<uint32_t> tickets_{0};  // the last ticket handed out
  std::atomic<int32_t> sleepers_{0};  // workers asleep on `work_`
  std::atomic<bool> closing_{false};
  std::atomic<int32_t> running_{0};        // jobs posted and not yet returned
  std::atomic<int64_t> idleSince_{0};      // when the last job returned, in microseconds
  // One bit per job, the latest lowest: set when it came after a pause. A
  // new pool counts as paused: its first jobs wake few workers.
  std::atomic<uint64_t> pauses_{~uint64_t(0)};
  std::mutex mutex_;
  std::condition_variable work_;  // a job was posted, or the pool is closing
  std::vector<std::thread> threads_;
};

int32_t ProcessorCount() {
  static const int32_t count = [] {
    const unsigned n = std::thread::hardware_concurrency();
    return n < 1 ? 1 : int32_t(n);
  }();
  return count;
}

int32_t WorkPool_DefaultThreads() {
  const int32_t n = ProcessorCount();
  return n > kWorkPoolMaxThreads ? kWorkPoolMaxThreads : n;
}

WorkPool* WorkPool_Create(int32_t threads) {
  if (threads > kWorkPoolMaxThreads) threads = kWorkPoolMaxThreads;
  if (threads <= 1) return nullptr;
  WorkPool* pool = new (std::nothrow) WorkPool(threads - 1);
  if (pool && pool->threads() == 1) {
    delete pool;
    return nullptr;
  }
  return pool;
}

WorkPool* WorkPool_CreateDefault() { return WorkPool_Create(WorkPool_DefaultThreads()); }

void WorkPool_Destroy(WorkPool* pool) { delete pool; }

int32_t WorkPool_Threads(const WorkPool* pool) { return pool ? pool->threads() : 1; }

int32_t WorkPool_ThreadsNow(const WorkPool* pool) { return pool ? pool->threadsNow() : 1; }

void WorkPool_Run(WorkPool* pool, int32_t partCount, WorkFn fn, void* context) {
  if (partCount <= 0) return;
  if (!pool || partCount == 1) {
    for (int32_t part = 0; part < partCount; ++part) fn(context, part, partCount);
    return;
  }
  pool->Run(partCount, fn, context);
}

}  // namespace ka
