// The interface through which the AI stage drives a back-end proxy, and the
// asynchronous half every proxy can use: a worker thread that fetches the
// enlarged pictures and delivers their frames while the stage thread submits
// the next ones. Output frames travel to the worker, in submission order,
// through a bounded ring; at most ProxyParams::ringCapacity wait there.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "aisr/aisr_types.h"
#include "aisr/performance_console.h"
#include "aisr/spsc_ring.h"

struct FrameRecord;

namespace AISR {

class ProcBase {
 public:
  explicit ProcBase(ProxyParams params);
  // A proxy that starts a worker ends it (StopWorker) in its own destructor:
  // the worker calls the proxy's methods, which are gone once a base
  // destructor runs.
  virtual ~ProcBase();
  ProcBase(const ProcBase&) = delete;
  ProcBase& operator=(const ProcBase&) = delete;

  // Once, before any picture, with everything it needs from the engine in
  // config; sets config.asynchronous when a worker runs.
  virtual HRESULT Initialize(Config& config) = 0;
  // Reads the picture before it returns: the caller reuses the buffer at once.
  virtual HRESULT Receive(const uint8_t* input) = 0;
  // Writes the complete enlarged picture of the oldest outstanding Receive;
  // consumes it whether or not it succeeds.
  virtual HRESULT GetOutput(uint8_t* output) = 0;

  // Asynchronous use, on the stage thread. A frame's place in the ring is
  // reserved before its picture is submitted and the frame published after,
  // so that a failed submission leaves nothing in the ring.
  void ReservePlace() { ring_.Reserve(); }
  void GiveBackPlace() { ring_.GiveBack(); }
  // The worker owns the frame from here; submittedAt is its counter tick.
  void Publish(FrameRecord* output, int64_t submittedAt);
  // The drain: returns once the worker has delivered (or dropped) every frame
  // published before. The worker keeps running.
  void WaitExit();
  // True while published frames have not been delivered or dropped yet.
  bool Outstanding();
  // While *flushing is non-zero (a flush), the worker drops each published
  // frame without waiting for its picture. Set before the first frame; the
  // flag outlives the proxy.
  void DropWhile(const std::atomic<int32_t>* flushing) { flushing_ = flushing; }
  // True once the worker dropped a frame unfetched: the back-end still holds
  // that picture, so later fetches would be out of step, and the proxy must
  // be rebuilt.
  bool ResultsLeft();
  // Timing of the worker's frames, from submission to delivery (null: none).
  void SetTiming(PerfCounter* perf, const char* label) {
    perf_ = perf;
    label_ = label;
  }

 protected:
  // Starts the worker with its own copy of the configuration; false, with a
  // log line, when the ring or the thread cannot be had.
  bool StartWorker(const Config& config);
  // Ends and joins the worker; frames still queued are dropped and released.
  void StopWorker();
  // The worker's part for one frame: its enlarged picture into plane 0. The
  // plain worker fetches the whole picture; a tiled back-end fetches each tile.
  virtual HRESULT FetchFrame(FrameRecord* frame, const Config& config);
  // Fetches every tile's result in the order of submission into the frame;
  // after a failed tile the remaining ones are still consumed.
  HRESULT FetchTiles(FrameRecord* frame, const Config& config, uint8_t* result);

  const ProxyParams params_;

 private:
  void WorkerThread(Config config);

  uint8_t running_ = 0;
  const std::atomic<int32_t>* flushing_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;  // running cleared, or a frame delivered
  SpscRing ring_;
  std::thread worker_;
  uint64_t published_ = 0;  // stage thread; read under the mutex
  uint64_t delivered_ = 0;  // worker; under the mutex
  bool resultsLeft_ = false;  // worker; under the mutex
  std::vector<int64_t> submittedAt_;  // by publication number, ring-sized
  PerfCounter* perf_ = nullptr;
  const char* label_ = "";
};

}  // namespace AISR
