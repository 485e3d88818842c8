// Stand-ins for the two interpolators, written from their interfaces: the
// motion-compensated one renders on a thread of its own and reports in
// submission order; the high-quality one works inside the call. Each
// "renders" by writing the phase it was given into the output's first luma
// bytes, and counts what it was handed so a test can check every frame came
// back exactly once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "engine/frc_interpolators.h"

namespace stagetest {

struct InterpCall {
  int32_t phase;
  int32_t denominator;
  int32_t pairIndex;
  bool withOutput;
  bool laterIsEarlier = false;  // the high-quality double was handed one frame as both
};

// One process-wide record of the doubles' activity; Reset before each test.
struct InterpLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<InterpCall> calls;
  std::map<void*, int> outstanding;  // handle -> references still owed by release
  int overReleases = 0;
  std::vector<void*> completed;      // output handles in completion order
  std::vector<uint32_t> completeFlags;
  int callbackOnCallerThread = 0;    // callbacks run on a thread that called Process
  bool gateOpen = true;              // closed: the render thread holds its jobs
  int created = 0, destroyed = 0, waits = 0, flushes = 0;
  int hqCreated = 0, hqDestroyed = 0;
  int32_t hqStride = 0;

  void Reset();
  void SetGate(bool open);
  int Outstanding();
};

InterpLog& Log();

// Both doubles, in the engine's table layout.
const FrcInterpolators& DoubleInterpolators();

// Installs the doubles for one scope.
class UseDoubles {
 public:
  UseDoubles() {
    Log().Reset();
    Frc_SetInterpolators(&DoubleInterpolators());
  }
  ~UseDoubles() { Frc_SetInterpolators(nullptr); }
};

// The fraction the doubles write: phase * 255 / denominator, clamped.
uint8_t RenderedMark(int32_t phase, int32_t denominator);

}  // namespace stagetest
