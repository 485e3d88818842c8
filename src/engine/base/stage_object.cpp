/*
 * Runs a stage's plain functions behind one reference-counted object, on the caller's thread or on
 * a worker. With a worker, Receive queues the frame, WorkerLoop processes it, and the stage hands
 * its result to Kvproc_StageDeliver, which enters the next object's Receive. The queue carries
 * three kinds of item: a frame, a null that resets the stage, and the stop sentinel. A flush sets
 * discarding_, and while it is set the worker releases frames instead of processing them.
 */
#include "engine/base/stage_object.h"

#include <atomic>
#include <new>

#include "engine/base/frame_record.h"

namespace {

// Queued, tells a worker to end; never a frame.
char g_stopSentinel;
// Null already means a reset, so stopping needs an address of its own.
void* const kStop = &g_stopSentinel;

class CKvproc_Filter final : public IKvproc_Filter {
 public:
  CKvproc_Filter(KvprocEngine* engine, const StageDescriptor* descriptor, IKvproc_Filter* next,
                 int32_t threads, int32_t always);
  ~CKvproc_Filter() override;

  // The constructor sets the count to 1 as its last step, so any early return leaves 0 and marks
  // the object as unusable.
  bool constructed() const { return refCount_ == 1; }

  int32_t AddRef() override;
  int32_t Release() override;
  int32_t Receive(FrameRecord* frame) override;
  void BeginFlush() override;
  void EndFlush() override;
  void Reset() override;

  static int32_t ThreadProc(void* self);

 private:
  void WorkerLoop();
  bool Threaded() const { return thread_ != nullptr; }
  // Hands a frame to the next object; the tail releases it.
  int32_t Deliver(FrameRecord* frame) {
    if (next_) return next_->Receive(frame);
    Frame_Release(frame);
    return 0;
  }
  friend int32_t ::Kvproc_StageDeliver(void* stageObject, FrameRecord* frame);
  void Process(FrameRecord* frame) {
    if (handle_) descriptor_.process(handle_, frame);
  }
  // Threaded, the null waits for the frame in progress; a frame still queued
  // behind it is released unprocessed, and the null resets the stage on its
  // worker.
  void ResetStage() {
    if (Threaded()) {
      BlockingQueue_Push(queue_, nullptr);
      BlockingQueue_WaitEmpty(queue_);
    } else {
      Process(nullptr);
    }
  }
  void EndFlushHook() {
    if (handle_ && descriptor_.endFlush) descriptor_.endFlush(handle_);
  }

  KvprocEngine* engine_;
  void* handle_ = nullptr;
  IKvproc_Filter* next_ = nullptr;
  StageDescriptor descriptor_;
  int32_t threads_ = 0;
  BlockingQueue* queue_ = nullptr;
  ka::KaPthreadThread* thread_ = nullptr;
  ka::KaPthreadThread threadRecord_ = {};
  ka::KaPthreadMutex* mutexPtr_ = nullptr;
  ka::KaPthreadMutex mutex_ = {};
  std::atomic<int32_t> discarding_{0};
  int32_t refCount_ = 0;
};

CKvproc_Filter::CKvproc_Filter(KvprocEngine* engine, const StageDescriptor* descriptor,
                               IKvproc_Filter* next, int32_t threads, int32_t always)
    : engine_(engine), descriptor_(*descriptor) {
  if (next) {
    // Taken before the first early return, so the destructor's Release of next_ balances it even
    // when construction fails.
    next->AddRef();
    next_ = next;
  }
  if (!descriptor_.create || !descriptor_.destroy || !descriptor_.process) return;
  handle_ = descriptor_.create(engine_, Kvproc_StageDeliver, this, always);
  if (!handle_) return;
  if (threads > 0) {
    queue_ = BlockingQueue_Create(threads);
    if (!queue_) return;
    ka::KaPthreadAttr attr;
    if (ka::pthread_attr_init(&attr) != 0 || ka::pthread_attr_set_zero_only(&attr, 0) != 0) return;
    // The worker may run at once, so the queue, handle and descriptor it uses are all set by now.
    // thread_ is set only after success, which keeps Threaded() false for a thread that never
    // started.
    if (ka::pthread_create(&threadRecord_, &attr, &CKvproc_Filter::ThreadProc, this) != 0) return;
    threads_ = threads;
    thread_ = &threadRecord_;
    if (ka::pthread_mutex_init(&mutex_, nullptr) != 0) return;
    mutexPtr_ = &mutex_;
  }
  refCount_ = 1;
}

CKvproc_Filter::~CKvproc_Filter() {
  // Leave the stage in its starting state, so that it holds no frame.
  ResetStage();
  EndFlushHook();
  discarding_.store(0);
  if (Threaded()) BlockingQueue_WaitEmpty(queue_);
  EndFlushHook();
  if (thread_) {
    BlockingQueue_Push(queue_, kStop);
    // The worker uses the queue, the handle and, through delivery, next_, so it must have ended
    // before those are given up below.
    ka::pthread_join(*thread_, nullptr);
    thread_ = nullptr;
  }
  BlockingQueue_Destroy(queue_);
  if (handle_) descriptor_.destroy(handle_);
  if (next_) next_->Release();
  if (mutexPtr_) ka::pthread_mutex_destroy(mutexPtr_);
}

int32_t CKvproc_Filter::AddRef() {
  if (mutexPtr_) ka::pthread_mutex_lock(mutexPtr_);
  const int32_t count = ++refCount_;
  if (mutexPtr_) ka::pthread_mutex_unlock(mutexPtr_);
  return count;
}

int32_t CKvproc_Filter::Release() {
  if (mutexPtr_) ka::pthread_mutex_lock(mutexPtr_);
  const int32_t count = --refCount_;
  if (mutexPtr_) ka::pthread_mutex_unlock(mutexPtr_);
  // Deleting waits until the mutex is unlocked, because the destructor destroys that mutex.
  if (count == 0) delete this;
  return count;
}

int32_t CKvproc_Filter::Receive(FrameRecord* frame) {
  if (Threaded()) {
    BlockingQueue_Push(queue_, frame);
    // The stage's own result is not known yet, so a threaded stage returns 0 whatever becomes of
    // the frame.
    return 0;
  }
  return handle_ ? descriptor_.process(handle_, frame) : 0;
}

void CKvproc_Filter::BeginFlush() {
  // Set before the call goes down the chain. A worker held up by a full queue below is freed once
  // that stage starts discarding too.
  discarding_.store(1);
  if (handle_ && descriptor_.beginFlush) descriptor_.beginFlush(handle_);
  if (next_) next_->BeginFlush();
}

void CKvproc_Filter::EndFlush() {
  if (Threaded()) BlockingQueue_WaitEmpty(queue_);
  EndFlushHook();
  if (next_) next_->EndFlush();
}

void CKvproc_Filter::Reset() {
  // Marks the whole chain first, so a frame that this stage hands on while resetting is discarded
  // by a threaded stage below, which clears its own mark later.
  BeginFlush();
  ResetStage();
  EndFlushHook();
  // Cleared only after the null has passed through the worker, so frames queued before the reset
  // are not processed.
  discarding_.store(0);
  if (next_) next_->Reset();
}

int32_t CKvproc_Filter::ThreadProc(void* self) {
  if (self) static_cast<CKvproc_Filter*>(self)->WorkerLoop();
  return 0;
}

void CKvproc_Filter::WorkerLoop() {
  for (;;) {
    void* item = BlockingQueue_Peek(queue_);
    if (item == kStop) {
      BlockingQueue_Pop(queue_);
      return;
    }
    FrameRecord* frame = static_cast<FrameRecord*>(item);
    // A null is processed even while discarding; otherwise a reset during a flush would be lost.
    if (frame && discarding_.load())
      Frame_Release(frame);
    else
      Process(frame);
    // Only now: until its processing ends an item counts as queued.
    BlockingQueue_Pop(queue_);
  }
}

}  // namespace

IKvproc_Filter* Kvproc_CreateStage(KvprocEngine* engine, const StageDescriptor* descriptor,
                                   IKvproc_Filter* next, int32_t threads, int32_t always) {
  if (!descriptor) return nullptr;
  CKvproc_Filter* stage =
      new (std::nothrow) CKvproc_Filter(engine, descriptor, next, threads, always);
  if (!stage) return nullptr;
  if (!stage->constructed()) {
    // Deleted directly, since the count is still 0 and Release would take it to -1.
    delete stage;
    return nullptr;
  }
  return stage;
}

int32_t Kvproc_StageDeliver(void* stageObject, FrameRecord* frame) {
  // A null frame stops here: resets travel down the chain through Reset, not through delivery.
  if (!stageObject || !frame) return 0;
  return static_cast<CKvproc_Filter*>(stageObject)->Deliver(frame);
}
