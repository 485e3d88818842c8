// Pictures, callbacks and a render stand-in for the interpolator's tests.
#pragma once
#include <stdint.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "interp/runtime/tweener_context.h"
#include "interp/runtime/tweener_testing.h"
#include "interp/api/tweener.h"

namespace tweentest {

struct ContextDeleter {
  void operator()(TweenerContext* c) const { Tweener_Destroy(c); }
};
using Context = std::unique_ptr<TweenerContext, ContextDeleter>;

// An output descriptor without planes: the context's own picture is used.
inline TweenerFrameDesc InternalOutput(uint32_t fourcc = TWEENER_FOURCC_YV12, int32_t stride = 0) {
  TweenerFrameDesc d{};
  d.fourcc = fourcc;
  d.stride = stride;
  return d;
}

// A YV12 or NV12 picture in one buffer, with a descriptor over it.
struct Picture {
  int width = 0, height = 0, stride = 0;
  uint32_t fourcc = TWEENER_FOURCC_YV12;
  std::vector<uint8_t> bytes;
  TweenerFrameDesc desc{};

  Picture(int w, int h, uint32_t fcc = TWEENER_FOURCC_YV12, int pitch = 0, void* handle = nullptr);
  uint8_t* Luma(int x, int y) { return desc.plane[0] + y * stride + x; }
  void Fill(uint8_t value);
};

// Smooth texture of the given size, reproducible by seed.
std::vector<uint8_t> Texture(int width, int height, uint32_t seed);

// One event of the callbacks: release of a job's later handle, or its complete.
struct Event {
  char kind;  // 'r' release, 'c' complete
  void* handle;
  uint32_t flags;
  bool on_caller;
};

// What a render task found in its worker record, once let through its gate.
struct TaskSeen {
  void* out_handle;
  int32_t time, time_base, timefraction_x256;
};

// Records every callback, and holds render tasks at a gate until let through.
class Recorder {
 public:
  Recorder();
  ~Recorder();
  TweenerCallbacks callbacks();
  std::vector<Event> Events();
  std::vector<TaskSeen> Tasks();
  size_t Count(char kind);
  // Tasks whose out handle is in the held set wait until Let(handle).
  void Hold(void* handle);
  void Let(void* handle);
  void LetAll();
  // Blocks until n callbacks of the kind have been recorded.
  void WaitFor(char kind, size_t n);
  // Blocks until the task of the handle has started rendering.
  void WaitStarted(void* handle);
  void MarkCallerThread() { caller_ = GetCurrentThreadId(); }

 private:
  static int Release(void* user, void* later, void* earlier);
  static int Complete(void* user, void* out, uint32_t flags);
  static void Render(TweenerWorker* w, void* user);
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  std::vector<TaskSeen> tasks_;
  std::set<void*> held_;
  std::set<void*> started_;
  unsigned long caller_ = 0;
};

// The seams back at their defaults for the scope.
struct SeamScope {
  SeamScope() { TweenerResetTestSeams(); }
  ~SeamScope() { TweenerResetTestSeams(); }
};

inline void* H(int n) { return reinterpret_cast<void*>(static_cast<uintptr_t>(n)); }

}  // namespace tweentest
