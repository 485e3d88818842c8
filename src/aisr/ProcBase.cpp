/*
 * Matches the results of a back-end with the output frames waiting for them, on a worker thread.
 * The stage thread submits a picture and then publishes its output frame into the ring; the worker
 * pops frames in that order, fetches each result into its frame and delivers it. The counts
 * published_ and delivered_, guarded by mutex_, tell the stage thread when the worker has caught
 * up.
 */
#include "aisr/ProcBase.h"

#include <system_error>

#include "aisr/AISRProc.h"
#include "aisr/error_line.h"
#include "engine/base/frame_record.h"
#include "engine/log/logger.h"

namespace AISR {

namespace {
void DropFrame(FrameRecord* frame) {
  Frame_SetDropped(frame);
  Frame_Release(frame);
}
}  // namespace

ProcBase::ProcBase(ProxyParams params) : params_(params) {}

ProcBase::~ProcBase() { StopWorker(); }

bool ProcBase::StartWorker(const Config& config) {
  if (!ring_.created() && !ring_.Create(params_.ringCapacity)) {
    LogError("No memory or semaphore for the AI super-resolution frame ring.");
    return false;
  }
  // One more than the cells: the frame the worker holds keeps its tick while
  // the ring fills up behind it.
  submittedAt_.assign(ring_.cells() + 1, 0);
  // Set before the thread starts, while no worker can touch it, so that the first Publish already
  // counts as outstanding.
  running_ = 1;
  try {
    worker_ = std::thread(&ProcBase::WorkerThread, this, config);
  } catch (const std::system_error&) {
    running_ = 0;
    LogError("The AI super-resolution worker thread could not be started.");
    return false;
  }
  return true;
}

void ProcBase::StopWorker() {
  if (worker_.joinable()) {
    ring_.WaitPush(nullptr);  // the end marker, behind every frame queued
    worker_.join();
  }
  void* left = nullptr;
  while (ring_.TryPop(&left))
    if (left) DropFrame(static_cast<FrameRecord*>(left));
}

void ProcBase::Publish(FrameRecord* output, int64_t submittedAt) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // With three cells there are four slots: frame 4 reuses slot 0 while frames 1 to 3 may still
    // be on their way.
    submittedAt_[published_ % submittedAt_.size()] = submittedAt;
    // Counted before the push; otherwise the worker could finish the frame first and delivered_
    // would overtake published_.
    ++published_;
  }
  ring_.Push(output);
}

void ProcBase::WaitExit() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A worker that has ended counts nothing more, so running_ must end the wait too.
  changed_.wait(lock, [this] { return !running_ || delivered_ == published_; });
  lock.unlock();
  LogInfo(L"WaitExit finished.");
}

bool ProcBase::ResultsLeft() {
  std::lock_guard<std::mutex> lock(mutex_);
  return resultsLeft_;
}

bool ProcBase::Outstanding() {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_ && delivered_ != published_;
}

HRESULT ProcBase::FetchFrame(FrameRecord* frame, const Config&) {
  return GetOutput(frame->desc.plane0);
}

HRESULT ProcBase::FetchTiles(FrameRecord* frame, const Config& c, uint8_t* result) {
  HRESULT first = S_OK;
  // Results carry no position, so this order must be the one the tiles were submitted in.
  ForEachTile(c, [&](const TilePlace& tile) {
    const HRESULT r = GetOutput(result);
    if (SUCCEEDED(r))
      CopyTileOut(result, c, tile, frame->desc.plane0);
    else if (SUCCEEDED(first))
      first = r;  // the tile's result is consumed all the same; so are the rest
    return true;
  });
  return first;
}

void ProcBase::WorkerThread(Config config) {
  for (uint64_t taken = 0;; ++taken) {
    FrameRecord* frame = static_cast<FrameRecord*>(ring_.WaitPop());
    if (!frame) break;
    int64_t submittedAt;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      submittedAt = submittedAt_[taken % submittedAt_.size()];
    }
    // Read once, so that the drop below and resultsLeft_ agree even if the flag changes meanwhile.
    const bool flushing = flushing_ && flushing_->load();
    if (flushing) {
      // Not fetched: the back-end keeps the picture, and the proxy is
      // rebuilt before the next frame (ResultsLeft).
      DropFrame(frame);
    } else if (SUCCEEDED(FetchFrame(frame, config))) {
      if (perf_) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        perf_->start = submittedAt;
        perf_->end = now.QuadPart;
        perf_->current = double(perf_->end - perf_->start) * perf_->secondsPerTick;
        perf_->frameCount++;
        perf_->total += perf_->current;
        perf_->Print(label_);
      }
      config.deliver(config.deliverContext, frame);
    } else {
      LogError("aisr process sample failed");
      DropFrame(frame);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Dropped and failed frames count too, or WaitExit would never return; a delivered one counts
    // only after deliver has returned.
    ++delivered_;
    if (flushing) resultsLeft_ = true;
    changed_.notify_all();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = 0;
  changed_.notify_all();
}

}  // namespace AISR
