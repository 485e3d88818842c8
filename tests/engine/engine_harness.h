// Plays the filter for engine tests: owns input and output samples, answers
// the four callbacks from any thread, and counts every call so a test can
// check that each sample came back exactly once.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/kvproc.h"

namespace enginetest {

// A picture in memory with its planes by role (luma, Cb, Cr), like a sample.
struct TestPicture {
  std::vector<uint8_t> memory;
  BufferDescriptor desc = {};
  int32_t width = 0, height = 0, pixelCode = 0;

  uint8_t* Row(int plane, int y) const;
  uint8_t Luma(int x, int y) const { return Row(0, y)[x]; }
};

// Lines of lumaPitch = width * bytes per pixel (+ padding); planar chroma
// behind the luma plane. Every byte starts as `fill`.
TestPicture MakePicture(int32_t pixelCode, int32_t width, int32_t height, uint8_t fill = 0,
                        int32_t padding = 0);
// YV12 or NV12: luma (x + 3y + seed) & 0xFF, Cb 64 + seed, Cr 192 - seed.
void PaintYv12(TestPicture* picture, uint8_t seed);

VideoFormat Format(int32_t pixelCode, int32_t width, int32_t height, int32_t fieldOrder = 0,
                   int32_t rotation = 0);

struct Output {
  int id = 0;
  BufferDescriptor stamped = {};  // the template the engine gave allocOutput
  TestPicture picture;
  int deliveries = 0;
  int dropped = 0;
};

struct Marker {
  void* data;
  bool hasTime;
  int64_t time;
  int deliveredBefore;  // outputs handed back before the marker was done
};

class FakeFilter {
 public:
  explicit FakeFilter(const VideoFormat& output);
  ~FakeFilter();
  FakeFilter(const FakeFilter&) = delete;

  EngineCallbacks Callbacks();

  // A YV12 or NV12 input sample (painted with seed) and its descriptor.
  const BufferDescriptor* NewInput(const VideoFormat& format, int64_t start, int64_t duration,
                                   uint8_t seed, int32_t fieldMode = 0);
  // An input sample of a picture painted by the test.
  const BufferDescriptor* NewInput(TestPicture picture, int64_t start, int64_t duration,
                                   int32_t fieldMode = 0);
  int InputCount() const { return int(inputs_.size()); }
  const TestPicture& InputPicture(int input) const { return inputs_[input]->picture; }
  int Releases(int input) const { return inputs_[input]->releases.load(); }
  // Inputs given back before Kvproc_Receive returned count as released here.
  void ExpectEveryInputReleasedOnce() const;
  // Every sample the engine asked for came back exactly once.
  void ExpectEveryOutputReturnedOnce() const;

  std::vector<std::unique_ptr<Output>>& outputs() { return outputs_; }
  std::vector<Output*> Delivered() const;  // not dropped, in delivery order
  std::vector<Marker> markers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return markers_;
  }
  int allocCalls() const { return allocCalls_.load(); }

  // Behaviour switches.
  std::atomic<bool> refuseDeliver{false};
  std::atomic<bool> refuseAlloc{false};
  std::atomic<bool> noPlanes{false};  // hand out samples, leaving the planes as they came
  // While closed, deliverOutput waits inside the callback (threaded engines
  // only): frames behind it stay in flight.
  void CloseGate() { ResetEvent(gate_); }
  void OpenGate() { SetEvent(gate_); }

 private:
  struct Input {
    TestPicture picture;
    std::atomic<int> releases{0};
  };
  static void ReleaseInput(void* user, void* sample);
  static bool DeliverOutput(void* user, void* sample, int dropped);
  static bool AllocOutput(void* user, BufferDescriptor* desc);
  static void MarkerDone(void* user, void* data, const int64_t* time);

  VideoFormat output_;
  HANDLE gate_;
  std::vector<std::unique_ptr<Input>> inputs_;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::vector<Output*> deliveryOrder_;
  std::vector<Marker> markers_;
  std::atomic<int> allocCalls_{0};
  mutable std::mutex mutex_;
};

// How the engine runs its stages.
enum class Mode { kUnthreaded, kThreaded, kSyncHead };
const char* ModeName(Mode mode);
EngineOptions OptionsFor(Mode mode, int32_t stageFlags = 0);

// An engine that is destroyed with the test.
struct EngineHandle {
  KvprocEngine* engine = nullptr;
  EngineHandle(FakeFilter& filter, Mode mode, int32_t stageFlags = 0);
  ~EngineHandle() { Kvproc_Destroy(engine); }
  operator KvprocEngine*() const { return engine; }
};

}  // namespace enginetest
