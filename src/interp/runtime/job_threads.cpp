// Workers, render jobs, the completion thread and the motion-record pool of
// one context, and the seven control operations that reach them.
#include <string.h>
#include <windows.h>

#include <atomic>

#include "deinterlace/kdeint.h"
#include "interp/runtime/cpu_primitives.h"
#include "interp/runtime/motion_search.h"
#include "interp/runtime/system_seams.h"
#include "interp/runtime/tweener_context.h"

using namespace ka;

namespace {

// Runs the threads of one interpolation context. A process step estimates motion on the calling
// thread, copies the context into an idle worker, ties it to a job and wakes the worker. The
// worker renders and marks its job done, while the completion thread reports jobs in the order
// they were acquired. Motion records are shared by reference count between the context and its
// tasks, and return to the pool with the last reference. A full idle or free queue means that no
// work of that sort is left. TweenerInstallControl must come first, since some operations call
// others through the control table.
constexpr int32_t kMaxWorkers = 4;
// Jobs outnumber workers because a worker can take a new task while its last job still waits for
// its turn to be reported. With 4 workers there are 12 jobs.
constexpr int32_t kExtraJobs = 8;
constexpr int32_t kCommandNone = 0;
constexpr int32_t kCommandRun = 1;
constexpr int32_t kCommandLeave = -1;

// Once-guard of the update table build: 0 not started, 1 being built, 2 complete.
volatile int32_t g_update_table_guard = 0;
constexpr int32_t kTableBuilding = 1, kTableComplete = 2;

// A negative request means the maximum; the result is then held to 1..4 and to the processor
// count. So -1 on a machine with 2 processors gives 2, and 0 gives 1.
int32_t WorkerCount(int32_t threads) {
  int32_t w = threads < 0 ? kMaxWorkers : threads;
  if (w < 1) w = 1;
  if (w > kMaxWorkers) w = kMaxWorkers;
  const int32_t processors = TweenerProcessorCount();
  return w < processors ? w : processors;
}

// Zeroes the interior of a field; the margins keep their values.
void ClearInterior(MotionFieldRecord* rec) {
  // Goes row by row because stride_b also spans the margin columns, which one long memset would
  // wipe.
  for (int32_t r = 0; r < rec->height_b; ++r)
    memset(rec->field + r * rec->stride_b, 0, sizeof(MotionVectorEntry) * size_t(rec->width_b));
}

// Zeroes the whole field with its margin rows and columns. The search keeps
// border copies of a field in its margins and reads them back as temporal
// candidates of the next pair, so a reset that left them would carry vectors
// of a pair from before it into the next estimate.
void ClearWholeField(MotionFieldRecord* rec) {
  // Starts one row up and two entries left of the field. With 10 block rows, the 13 strides
  // cleared cover rows -1 to 11, and row 11 is the lowest that the estimate reads (r + 2 for r =
  // 9).
  MotionVectorEntry* region = rec->field - rec->stride_b - 2;
  memset(region, 0, sizeof(MotionVectorEntry) * size_t(rec->height_b + 3) * size_t(rec->stride_b));
}

// The caller must already hold a reference, or own the record through the context; otherwise the
// record could be back in the pool. The pool's own lock doubles as the guard of all reference
// counts.
void AddRecordRef(TweenerContext* ctx, MotionFieldRecord* rec) {
  BlockingPtrQueue_Lock(ctx->record_pool);
  ++rec->refcount;
  BlockingPtrQueue_Unlock(ctx->record_pool);
}

// The record released last is the next one taken.
void ReleaseRecordRef(TweenerContext* ctx, MotionFieldRecord* rec) {
  BlockingPtrQueue_Lock(ctx->record_pool);
  // The count is copied while the lock is held, so of several threads releasing at once exactly
  // one sees 0 and returns the record.
  const int32_t left = --rec->refcount;
  BlockingPtrQueue_Unlock(ctx->record_pool);
  if (left == 0) BlockingPtrQueue_PushFront(ctx->record_pool, rec);
}

MotionFieldRecord* TakeRecord(TweenerContext* ctx) {
  MotionFieldRecord* rec = static_cast<MotionFieldRecord*>(BlockingPtrQueue_Pop(ctx->record_pool));
  rec->refcount = 1;  // nobody else can hold a record taken from the pool
  return rec;
}

// Moves the context on by one field: the current record becomes the previous one and a fresh
// record is taken for the next estimate. The context's reference moves along with the pointer, so
// no count changes there. On the first call there is no current record, and a cleared one stands
// in as the previous field.
void TweenerRotateMotionRecords(TweenerContext* ctx) {
  if (ctx->prev_record) {
    ReleaseRecordRef(ctx, ctx->prev_record);
    ctx->prev_record = nullptr;
  }
  if (ctx->cur_record) {
    ctx->prev_record = ctx->cur_record;
    ctx->cur_record = nullptr;
  } else {
    ctx->prev_record = TakeRecord(ctx);
    ClearInterior(ctx->prev_record);
  }
  ctx->cur_record = TakeRecord(ctx);
}

// The idle queue's capacity is the worker count, so it is full only when every worker has put
// itself back.
void TweenerWaitWorkersIdle(TweenerContext* ctx) { BlockingPtrQueue_WaitFull(ctx->idle_workers); }

void TweenerSignalJobPartDone(TweenerRenderJob* job) {
  pthread_mutex_lock(job->mutex);
  // Counting and signalling under the job's mutex keeps the completion thread from missing the
  // wake-up between its test of pending and its wait.
  if (--job->pending == 0) pthread_cond_signal(job->cond);
  pthread_mutex_unlock(job->mutex);
}

// The order matters. The release callback runs before the job is signalled, so the client hears
// that the source frames are free before that job's completion. The push to the idle queue comes
// last: from then on another submit may overwrite the worker's fields.
void TweenerFinishWorkerTask(TweenerWorker* w) {
  TweenerContext* ctx = w->ctx;
  ReleaseRecordRef(ctx, w->prev_record);
  ReleaseRecordRef(ctx, w->cur_record);
  w->prev_record = w->cur_record = nullptr;
  TweenerEndSimd(ctx->active);
  if (ctx->callbacks.release)
    ctx->callbacks.release(ctx->callbacks.user, w->later_handle, w->earlier_handle);
  if (w->job) {
    TweenerSignalJobPartDone(w->job);
    w->job = nullptr;
  }
  TweenerEndSimd(ctx->active);
  BlockingPtrQueue_Push(ctx->idle_workers, w);
}

int32_t TweenerWorkerThreadMain(void* argument) {
  TweenerWorker* w = static_cast<TweenerWorker*>(argument);
  for (;;) {
    pthread_mutex_lock(w->mutex);
    while (w->command == kCommandNone) pthread_cond_wait(w->cond, w->mutex);
    const int32_t command = w->command;
    // Taking the command under the lock makes each one run once. The slot holds a single command,
    // so a new one may be set only when the worker has no unread one.
    w->command = kCommandNone;
    pthread_mutex_unlock(w->mutex);
    if (command == kCommandLeave) return 0;
    TweenerRenderInterpolatedFrame(w);
    TweenerFinishWorkerTask(w);
  }
}

// Reports jobs strictly in queue order: if job 2 finishes before job 1, it still waits until job 1
// has been reported. A null entry ends the thread.
int32_t TweenerCompletionThreadMain(void* argument) {
  TweenerContext* ctx = static_cast<TweenerContext*>(argument);
  for (;;) {
    TweenerRenderJob* job = static_cast<TweenerRenderJob*>(BlockingPtrQueue_Pop(ctx->done_jobs));
    if (!job) return 0;
    pthread_mutex_lock(job->mutex);
    while (job->pending > 0) pthread_cond_wait(job->cond, job->mutex);
    pthread_mutex_unlock(job->mutex);
    // Tested once the job's rendering is over, so a flush does not cut work short; it only marks
    // the jobs reported while it lasts.
    if (ctx->flushing.load()) job->flags |= TWEENER_NOT_RENDERED;
    TweenerEndSimd(ctx->active);
    if (ctx->callbacks.complete)
      ctx->callbacks.complete(ctx->callbacks.user, job->out_handle, job->flags);
    // The job becomes reusable only after the callback has returned, which is what lets a full
    // free queue stand for "everything reported".
    BlockingPtrQueue_Push(ctx->free_jobs, job);
  }
}

TweenerRenderJob* TweenerAcquireJob(TweenerContext* ctx) {
  TweenerRenderJob* job = static_cast<TweenerRenderJob*>(BlockingPtrQueue_Pop(ctx->free_jobs));
  if (!job) return nullptr;
  // Must be set before the job enters done_jobs. With the 0 left from its last use, the completion
  // thread would report it before any rendering.
  job->pending = 1;
  job->flags = 0;
  // From here on the job's place in the completion order is fixed.
  BlockingPtrQueue_Push(ctx->done_jobs, job);
  return job;
}

// Gives the worker its own copy of everything the task needs, so the context can move on to the
// next call while the task still runs.
void TweenerPrepareWorkerTask(TweenerContext* ctx, TweenerWorker* w, TweenerRenderJob* job) {
  w->bimed_table = TweenerDspBlockTable(ctx->active, kDspBimedCall);
  // The task's own references keep both records out of the pool even if the context rotates past
  // them; TweenerFinishWorkerTask drops them.
  AddRecordRef(ctx, ctx->prev_record);
  AddRecordRef(ctx, ctx->cur_record);
  w->prev_record = ctx->prev_record;
  w->cur_record = ctx->cur_record;
  w->later_handle = ctx->later_handle;
  w->earlier_handle = ctx->earlier_handle;
  w->later_handle2 = ctx->later_handle2;
  w->earlier_handle2 = ctx->earlier_handle2;
  memcpy(w->later_planes, ctx->later_planes, sizeof(w->later_planes));
  memcpy(w->earlier_planes, ctx->earlier_planes, sizeof(w->earlier_planes));
  w->src_stride = ctx->src_stride;
  w->src_fourcc = ctx->src_fourcc;
  memcpy(w->out_planes, ctx->out_planes, sizeof(w->out_planes));
  w->out_stride = ctx->out_stride;
  w->out_fourcc = ctx->out_fourcc;
  w->timefraction_x256 = ctx->timefraction_x256;
  w->flags = ctx->flags;
  w->field_flag = ctx->out_field;
  w->index = ctx->last_index;
  w->time = ctx->time;
  w->time_base = ctx->time_base;
  memcpy(w->field_offsets, ctx->field_offsets, sizeof(w->field_offsets));
  w->job = job;
  // The job is already queued for completion here. That thread reads the handle only after pending
  // has reached 0, which cannot happen before the worker is started.
  job->out_handle = ctx->out_handle;
  job->out_handle2 = ctx->out_handle2;
}

// Hands the context's current pair to a worker. The worker is taken first and given back if no job
// can be had, so a refusal leaves no worker lost and no job queued.
int32_t TweenerSubmitRenderJob(TweenerContext* ctx) {
  TweenerWorker* w = static_cast<TweenerWorker*>(BlockingPtrQueue_Pop(ctx->idle_workers));
  if (!w) return TWEENER_E_REFUSED;
  TweenerRenderJob* job = TweenerAcquireJob(ctx);
  if (!job) {
    BlockingPtrQueue_Push(ctx->idle_workers, w);
    return TWEENER_E_REFUSED;
  }
  TweenerPrepareWorkerTask(ctx, w, job);
  pthread_mutex_lock(w->mutex);
  w->command = kCommandRun;
  pthread_cond_signal(w->cond);
  pthread_mutex_unlock(w->mutex);
  return 0;
}

// --- control operations ----------------------------------------------------

void TweenerInitOnce(TweenerContext*) {
  // The exchange returns the old value, so only the one caller that sees 0 builds the table. The
  // second exchange publishes it after the last entry is written.
  if (TweenerCompareExchange32(&g_update_table_guard, kTableBuilding, 0) == 0) {
    TweenerBuildUpdateVectorTable();
    TweenerCompareExchange32(&g_update_table_guard, kTableComplete, kTableBuilding);
    return;
  }
  // Another creation is building it: no search may start before it is whole.
  // (Exchanging the complete value for itself is an atomic read.)
  while (TweenerCompareExchange32(&g_update_table_guard, kTableComplete, kTableComplete) !=
         kTableComplete)
    SwitchToThread();
}

// Both objects of a worker or a job, each reference set once its object exists.
bool InitCondAndMutex(KaPthreadCond* cond_storage, KaPthreadCond** cond,
                      KaPthreadMutex* mutex_storage, KaPthreadMutex** mutex) {
  // TweenerStartStepFails is asked before each start step, and a true answer takes the same path
  // as a real failure.
  if (TweenerStartStepFails() || pthread_cond_init(cond_storage, nullptr) != kPthreadOk)
    return false;
  *cond = cond_storage;
  if (TweenerStartStepFails() || pthread_mutex_init(mutex_storage, nullptr) != kPthreadOk)
    return false;
  *mutex = mutex_storage;
  return true;
}

// A null reference marks an object that was never initialised, so this also serves a half-built
// worker or job.
void DestroyCondAndMutex(KaPthreadCond** cond, KaPthreadMutex** mutex) {
  if (*cond) pthread_cond_destroy(*cond);
  if (*mutex) pthread_mutex_destroy(*mutex);
  *cond = nullptr;
  *mutex = nullptr;
}

// The zero fill is relied on: null thread, cond and mutex references tell TweenerStopThreads what
// was never created, and a zero command keeps a new worker waiting.
template <class T>
T* AllocZeroed(int32_t count) {
  if (TweenerStartStepFails()) return nullptr;
  T* p = static_cast<T*>(Kdeint_AlignedMalloc(int32_t(sizeof(T)) * count, 64));
  if (p) memset(static_cast<void*>(p), 0, sizeof(T) * size_t(count));
  return p;
}

BlockingPtrQueue* CreateQueue(int32_t capacity) {
  return TweenerStartStepFails() ? nullptr : BlockingPtrQueue_Create(capacity);
}

bool StartThread(KaPthreadThread* storage, KaPthreadThread** ref, KaPthreadStartRoutine entry,
                 void* argument) {
  KaPthreadAttr attr;
  pthread_attr_init(&attr);
  const bool ok =
      !TweenerStartStepFails() && pthread_create(storage, &attr, entry, argument) == kPthreadOk;
  pthread_attr_init(&attr);  // disposes of the attribute
  // Set only on success, so a non-null reference means there is a thread to join.
  if (ok) *ref = storage;
  return ok;
}

// Builds everything in dependency order and returns -1 at the first failure without undoing
// anything; what exists by then is left for TweenerStopThreads to take down.
int32_t TweenerStartThreads(TweenerContext* ctx) {
  // The period is remembered only if the request was granted, so that the matching end call is
  // made just in that case.
  if (TweenerTimeBeginPeriod(1) == 0) ctx->timer_period = 1;
  const int32_t w = WorkerCount(ctx->threads);

  ctx->workers = AllocZeroed<TweenerWorker>(w);
  if (!ctx->workers) return -1;
  // Recorded before any worker is set up, so that a stop after a failure in the loop below visits
  // all entries.
  ctx->worker_count = w;
  for (int32_t i = 0; i < w; ++i) ctx->workers[i].ctx = ctx;
  if (!(ctx->idle_workers = CreateQueue(w))) return -1;
  for (int32_t i = 0; i < w; ++i) {
    TweenerWorker* k = &ctx->workers[i];
    if (!InitCondAndMutex(&k->cond_storage, &k->cond, &k->mutex_storage, &k->mutex)) return -1;
    if (!StartThread(&k->thread_storage, &k->thread, TweenerWorkerThreadMain, k)) return -1;
    // A worker becomes available only once its thread exists; a task given to it earlier would
    // never run.
    BlockingPtrQueue_Push(ctx->idle_workers, k);
  }

  if (!(ctx->record_pool = CreateQueue(kTweenerPoolRecords))) return -1;
  for (int32_t i = 0; i < kTweenerPoolRecords; ++i)
    BlockingPtrQueue_Push(ctx->record_pool, &ctx->records[i]);

  const int32_t jobs = w + kExtraJobs;
  ctx->jobs = AllocZeroed<TweenerRenderJob>(jobs);
  if (!ctx->jobs) return -1;
  ctx->job_count = jobs;
  if (!(ctx->free_jobs = CreateQueue(jobs))) return -1;
  if (!(ctx->done_jobs = CreateQueue(jobs))) return -1;
  for (int32_t i = 0; i < jobs; ++i) {
    TweenerRenderJob* j = &ctx->jobs[i];
    if (!InitCondAndMutex(&j->cond_storage, &j->cond, &j->mutex_storage, &j->mutex)) return -1;
  }
  for (int32_t i = 0; i < jobs; ++i) {
    ctx->jobs[i].ctx = ctx;
    BlockingPtrQueue_Push(ctx->free_jobs, &ctx->jobs[i]);
  }
  // Started last, so its existence proves that the queues and jobs it uses are complete.
  if (!StartThread(&ctx->completion_thread_storage, &ctx->completion_thread,
                   TweenerCompletionThreadMain, ctx))
    return -1;
  return 0;
}

// Returns once every job has been reported and put back. It must not be called from the completion
// callback, whose own job goes back only after that callback returns.
void TweenerWaitJobsIdle(TweenerContext* ctx) { BlockingPtrQueue_WaitFull(ctx->free_jobs); }

// Copes with a context started fully, partly or not at all: each step looks
// only at what exists.
void TweenerStopThreads(TweenerContext* ctx) {
  // Without the completion thread no job was ever submitted.
  if (ctx->completion_thread) TweenerWaitJobsIdle(ctx);
  if (ctx->workers) {
    for (int32_t i = 0; i < ctx->worker_count; ++i) {
      TweenerWorker* k = &ctx->workers[i];
      if (k->thread) {
        pthread_mutex_lock(k->mutex);
        // Cannot overwrite an unread run command, because the wait above has let all submitted
        // jobs finish.
        k->command = kCommandLeave;
        pthread_cond_signal(k->cond);
        pthread_mutex_unlock(k->mutex);
        pthread_join(*k->thread, nullptr);
        k->thread = nullptr;
      }
      DestroyCondAndMutex(&k->cond, &k->mutex);
    }
    Kdeint_AlignedFree(ctx->workers);
    ctx->workers = nullptr;
    ctx->worker_count = 0;
  }
  // Destroyed only after the joins, since a worker pushes itself here at the end of its task, even
  // after its job has been reported.
  BlockingPtrQueue_Destroy(ctx->idle_workers);
  ctx->idle_workers = nullptr;
  if (ctx->completion_thread) {
    // The null entry is the completion thread's signal to leave; the queue may go only after the
    // join.
    BlockingPtrQueue_Push(ctx->done_jobs, nullptr);
    pthread_join(*ctx->completion_thread, nullptr);
    ctx->completion_thread = nullptr;
  }
  BlockingPtrQueue_Destroy(ctx->done_jobs);
  BlockingPtrQueue_Destroy(ctx->free_jobs);
  ctx->done_jobs = ctx->free_jobs = nullptr;
  if (ctx->jobs) {
    for (int32_t i = 0; i < ctx->job_count; ++i)
      DestroyCondAndMutex(&ctx->jobs[i].cond, &ctx->jobs[i].mutex);
    Kdeint_AlignedFree(ctx->jobs);
    ctx->jobs = nullptr;
    ctx->job_count = 0;
  }
  BlockingPtrQueue_Destroy(ctx->record_pool);
  ctx->record_pool = nullptr;
  if (ctx->timer_period >= 1) {
    TweenerTimeEndPeriod(uint32_t(ctx->timer_period));
    ctx->timer_period = 0;
  }
}

// Makes the next pair start without history. Clearing random_state as well makes the estimate
// repeatable: the same pairs after a reset draw the same update vectors.
void TweenerResetMotionState(TweenerContext* ctx) {
  // No running task may read a field that is cleared or estimated anew.
  TweenerWaitWorkersIdle(ctx);
  if (ctx->cur_record) ClearWholeField(ctx->cur_record);
  // With -2 stored, a following index 0 is not the successor (-1), so it takes the two-pass path.
  ctx->last_index = -2;
  ctx->random_state = 0;
}

// Estimates motion only when the index changes, then renders. After index 5, another 5 reuses the
// field, 6 needs one pass, and 4 or 9 resets and takes two.
int32_t TweenerProcessStep(TweenerContext* ctx, int32_t index) {
  int passes = 0;
  if (index != ctx->last_index) {
    // Widened to 64 bits so that adding 1 to the largest index cannot overflow.
    if (int64_t(index) == int64_t(ctx->last_index) + 1) {
      passes = 1;
    } else {
      ctx->control.reset_motion_state(ctx);
      // Both passes estimate the same pair. The first starts from a cleared field; after the
      // rotation its result supplies the temporal candidates of the second.
      passes = 2;
    }
  }
  for (int i = 0; i < passes; ++i) {
    TweenerRotateMotionRecords(ctx);
    TweenerEstimateMotion(ctx);
  }
  ctx->last_index = index;

  // Without an output plane only the motion is brought up to date. No worker will release the
  // source frames, so it is done here.
  if (!ctx->out_planes[0]) {
    TweenerEndSimd(ctx->active);
    if (ctx->callbacks.release)
      ctx->callbacks.release(ctx->callbacks.user, ctx->later_handle, ctx->earlier_handle);
    return 0;
  }
  const int32_t result = TweenerSubmitRenderJob(ctx);
  if (result) return result;
  // In synchronous mode the call returns only after the completion callback has run.
  if (ctx->synchronous) ctx->control.wait_jobs_idle(ctx);
  return 0;
}

void TweenerFlushJobs(TweenerContext* ctx) {
  // Raised before the wait and lowered after it, so jobs reported in between carry
  // TWEENER_NOT_RENDERED and later ones do not.
  ctx->flushing.store(1);
  ctx->control.wait_jobs_idle(ctx);
  ctx->flushing.store(0);
  // A pair after a flush never builds on vectors from before it, whatever its
  // index: the client's own numbering may start again.
  ctx->control.reset_motion_state(ctx);
}

}  // namespace

void TweenerInstallControl(TweenerContext* ctx) {
  ctx->control.init_once = TweenerInitOnce;
  ctx->control.start_threads = TweenerStartThreads;
  ctx->control.stop_threads = TweenerStopThreads;
  ctx->control.reset_motion_state = TweenerResetMotionState;
  ctx->control.process_step = TweenerProcessStep;
  ctx->control.wait_jobs_idle = TweenerWaitJobsIdle;
  ctx->control.flush_jobs = TweenerFlushJobs;
}
