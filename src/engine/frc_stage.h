// Frame-rate conversion stage: evens out 2:3 pulldown durations, then puts
// out frames on the grid of the configured frame rate, each one a repeat of an
// input frame by reference or a picture interpolated between two input frames.
// Without a configured rate frames keep their own times.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/base/format_source.h"
#include "engine/frc_interpolators.h"
#include "engine/frc_staging.h"
#include "engine/base/stage_object.h"
#include "engine/thread/ka_pthread.h"

struct FrcStage {
  KvprocEngine* engine;
  StageDeliverFn deliver;
  void* deliverContext;
  const FrcInterpolators* interpolators;  // the table in force when the stage was made
  TweenerCallbacks callbacks;             // handed to the interpolator; lives with the stage
  GenerationFormat format;                // format of interpolated frames
  FormatSourceKey source;  // what the copy was made from
  FrameRecord* held;                      // newest input frame, waiting for its successor
  TweenerContext* tweener;
  MciHqContext* hq;
  FrcStaging staging;  // copies of the frames whose layout the interpolators cannot read
  // Set by begin-flush on the flushing thread, read by the worker.
  std::atomic<int32_t> flushing;
  int32_t interpolatorKey[3];  // width, height, luma pitch (high-quality interpolator only)
  int64_t nextTime;            // T: start of the next output frame
  // Pair index of each input frame. Never rewound: the interpolator outlives a
  // reset, and an index it has seen would make it reuse a stale estimate.
  int32_t counter;
  int32_t warned;              // warnings logged since the last reset
  // Interpolated pictures submitted and not yet completed. The stage waits
  // while too many are out, so a fast source cannot park every frame of the
  // engine inside the interpolator. Guarded by jobsMutex.
  int32_t jobsInFlight;
  ka::KaPthreadMutex jobsMutex;
  ka::KaPthreadCond jobsDone;
};

// Interpolated pictures the stage lets the interpolator hold at once.
constexpr int32_t kFrcMaxJobsInFlight = 4;

// The configuration's frame-rate conversion methods that interpolate.
constexpr int32_t kFrcMethodMotionCompensated = 2;
constexpr int32_t kFrcMethodHighQuality = 3;

// FrcStage.warned: each warning once per reset.
constexpr int32_t kFrcWarnedRate = 0x1;
constexpr int32_t kFrcWarnedMethod = 0x2;
constexpr int32_t kFrcWarnedSize = 0x4;

void* FrcStage_Create(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext,
                      int32_t always);
void FrcStage_Destroy(void* stage);
int32_t FrcStage_Process(void* stage, FrameRecord* frame);
void FrcStage_BeginFlush(void* stage);
void FrcStage_EndFlush(void* stage);

// The stage's side of the two interpolators (frc_interpolators.cpp).
//
// Interpolates between P and Q (null: towards P itself) into *output, or with
// no output only updates the motion estimate of the pair. 0, -3 or -5. The
// motion-compensated interpolator takes *output over and clears it.
int32_t FrcStage_Interpolate(FrcStage* stage, int32_t pairIndex, FrameRecord* p, FrameRecord* q,
                             FrameRecord** output, const VideoFormat* format);
// Until every picture the motion-compensated interpolator holds is delivered.
void FrcStage_WaitForTweener(FrcStage* stage);
// Lets the high-quality interpolator go; the next pair makes a new one.
void FrcStage_DestroyHq(FrcStage* stage);

// The interpolator's callbacks; user is the stage.
int FrcStage_TweenerRelease(void* stage, void* later, void* earlier);
int FrcStage_TweenerComplete(void* stage, void* output, uint32_t flags);
