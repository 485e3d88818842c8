#include "engine/frc_stage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/base/frame_record.h"
#include "engine/stage_chain.h"
#include "engine/base/stage_failure.h"
#include "engine/base/stage_frames.h"
#include "engine/log/logger.h"

namespace {

const StageDescriptor kFrc = {FrcStage_Create, FrcStage_Destroy, FrcStage_Process,
                              FrcStage_BeginFlush, FrcStage_EndFlush};

constexpr int64_t kTicksPerSecond = 27000000;
// 2:3 pulldown of 24000/1001 material at 30000/1001: frames last one and one
// and a half periods of 900900 ticks by turns; evened out they last 1126125.
constexpr int64_t kPulldownShort = 900900;
constexpr int64_t kPulldownLong = 1351350;
constexpr int64_t kPulldownEven = 1126125;
constexpr int64_t kPulldownTolerance = 1000;
constexpr int32_t kLogWarning = 1;

int64_t Start(const FrameRecord* f) { return f->desc.startTime; }
int64_t Duration(const FrameRecord* f) { return f->desc.duration; }
int64_t End(const FrameRecord* f) { return f->desc.startTime + f->desc.duration; }

bool Near(int64_t value, int64_t target) {
  const int64_t d = value - target;
  return d > -kPulldownTolerance && d < kPulldownTolerance;
}

// A short and a long pulldown frame in either order both become one evened
// frame long; the later one moves so that the pair still ends where it did.
void EvenPulldown(FrameRecord* p, FrameRecord* q) {
  const int64_t dp = Duration(p), dq = Duration(q);
  if (!((Near(dp, kPulldownShort) && Near(dq, kPulldownLong)) ||
        (Near(dp, kPulldownLong) && Near(dq, kPulldownShort))))
    return;
  const int64_t delta = kPulldownEven - dp;
  p->desc.duration = kPulldownEven;
  q->desc.startTime += delta;
  q->desc.duration -= delta;
}

bool InterlacedOutput(const FrcStage* stage) {
  const int32_t order = stage->engine->output.format.fieldOrder;
  return order == FIELD_TOP_FIRST || order == FIELD_BOTTOM_FIRST;
}

// The output period for the configured rate; false without a usable rate. A
// rate whose period comes out at 0 ticks or below would never move the grid
// on, so it counts as no rate.
bool OutputPeriod(FrcStage* stage, bool interlaced, int64_t* period) {
  const ProcessingConfig& config = stage->engine->config;
  if (config.frameRateNum == 0 || config.frameRateDen == 0) return false;
  int64_t pd = int64_t(config.frameRateDen) * kTicksPerSecond / config.frameRateNum;
  if (interlaced) pd /= 2;
  if (pd <= 0) {
    if (!(stage->warned & kFrcWarnedRate)) {
      stage->warned |= kFrcWarnedRate;
      g_engineLogger.Log(
          kLogWarning,
          L"Frame rate %d/%d gives no usable output period; frames keep their own times",
          config.frameRateNum, config.frameRateDen);
    }
    return false;
  }
  *period = pd;
  return true;
}

// The input frame whose picture an output at t repeats.
FrameRecord* RepeatSource(FrameRecord* p, FrameRecord* q, int64_t t) {
  // The fields of a double-rate pair are pictures of their own moments and
  // are chosen like any other frame: a slot at the second field's start shows
  // that field, not the next frame, and the last slot of a stream shows the
  // last field. A gap behind P is filled with P: the next frame is not shown
  // early.
  if (!q || t >= End(p)) return p;
  return t < Start(p) + (3 * Duration(p)) / 4 ? p : q;
}

FrameRecord* NewRepeat(FrcStage* stage, FrameRecord* source, int64_t t, int64_t period) {
  FrameRecord* out = Frame_NewRef(stage->engine, source);
  if (!out) return nullptr;
  out->desc.startTime = t;
  out->desc.duration = period;
  out->desc.flags |= BUFFER_START_VALID;
  return out;
}

// Whether the configured interpolator takes P's picture size. A size the
// motion-compensated interpolator refuses is converted by repetition, with
// one warning: the refusal is no failure of the stream.
bool InterpolatorTakesSize(FrcStage* stage, const FrameRecord* p) {
  if (stage->engine->config.frcMethod != kFrcMethodMotionCompensated) return true;
  const int32_t w = p->format->width, h = p->format->height;
  if (w >= TWEENER_MIN_WIDTH && w <= TWEENER_MAX_WIDTH && h >= TWEENER_MIN_HEIGHT &&
      h <= TWEENER_MAX_HEIGHT)
    return true;
  if (!(stage->warned & kFrcWarnedSize)) {
    stage->warned |= kFrcWarnedSize;
    g_engineLogger.Log(
        kLogWarning,
        L"Frame-rate conversion \"motioncompensated\" cannot interpolate %dx%d pictures "
        L"(it takes %dx%d up to %dx%d); frames are repeated instead",
        w, h, TWEENER_MIN_WIDTH, TWEENER_MIN_HEIGHT, TWEENER_MAX_WIDTH, TWEENER_MAX_HEIGHT);
  }
  // Pictures of an earlier size still in flight go out before the repeats.
  FrcStage_WaitForTweener(stage);
  return false;
}

// Emits P's outputs, one per pass, until the grid has moved past what P (and
// the gap behind it) covers. 0, or the code of a failure.
int32_t RunOutputLoop(FrcStage* stage, FrameRecord* p, FrameRecord* q) {
  const ProcessingConfig& config = stage->engine->config;
  const bool interlaced = InterlacedOutput(stage);
  int64_t pd = 0;
  const bool rate = OutputPeriod(stage, interlaced, &pd);
  const bool interpolating = rate &&
                             (config.frcMethod == kFrcMethodMotionCompensated ||
                              config.frcMethod == kFrcMethodHighQuality) &&
                             InterpolatorTakesSize(stage, p);
  for (;;) {
    if (stage->flushing.load()) return KVPROC_E_FLUSHING;
    int64_t t;
    if (rate) {
      t = stage->nextTime;
      if (t < Start(p)) {
        // Jump to the grid point nearest P's start, in whole frame periods.
        const int64_t m = interlaced ? 2 * pd : pd;
        const int64_t lag = Start(p) - t;
        if (lag >= m / 2) t += ((lag + m / 2) / m) * m;
        stage->nextTime = t;
      }
    } else {
      if (!interlaced && p->annotations.secondOfPair) return KVPROC_OK;
      t = Start(p);
      pd = Duration(p);
      if (Start(p) < stage->nextTime) return KVPROC_OK;
    }
    const bool emit = t < End(p) || (q && Start(q) > End(p) && t < Start(q) - pd / 2);

    if (interpolating && !Frame_IsDiscontinuous(q)) {
      if (FormatSource_Changed(&stage->source, p))
        stage->format = *reinterpret_cast<const GenerationFormat*>(p->format);
      const VideoFormat* format = &stage->format.format;
      if (!emit) {
        // No picture due from this pair: the estimate is still brought up to date.
        FrcStage_Interpolate(stage, p->annotations.inputCounter, p, q, nullptr, format);
        return KVPROC_OK;
      }
      stage->nextTime = t + pd;
      int32_t error = KVPROC_OK;
      FrameRecord* r = Frame_New(stage->engine, FRAME_POOLED, p, &stage->format, &error);
      if (!r) return error;
      r->desc.startTime = t;
      r->desc.duration = pd;
      r->desc.flags |= BUFFER_START_VALID;
      error = FrcStage_Interpolate(stage, p->annotations.inputCounter, p, q, &r, format);
      if (error) {
        Stage_DropFrame(&r);
        return error;
      }
      if (r) stage->deliver(stage->deliverContext, r);
      continue;
    }

    if (!emit) return KVPROC_OK;
    FrameRecord* out;
    if (!rate) {
      // Frames keep their times; the grid only guards against showing one twice.
      stage->nextTime = t + (pd > 0 ? pd : 1);
      Frame_AddRef(p);
      out = p;
    } else {
      stage->nextTime = t + pd;
      // Interpolated pictures still in flight go out before this repeat.
      if (Frame_IsDiscontinuous(q)) FrcStage_WaitForTweener(stage);
      out = NewRepeat(stage, RepeatSource(p, q, t), t, pd);
      if (!out) return KVPROC_E_INVALID;
    }
    stage->deliver(stage->deliverContext, out);
  }
}

void ResetStage(FrcStage* stage) {
  // Jobs still running come back unrendered and are let go.
  if (stage->tweener) stage->interpolators->tweenerFlush(stage->tweener);
  FrcStage_DestroyHq(stage);
  FrcStaging_Clear(&stage->staging);
  Stage_DropFrame(&stage->held);
  stage->nextTime = 0;
  stage->flushing.store(0);
  stage->warned = 0;
}

}  // namespace

void* FrcStage_Create(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext,
                      int32_t) {
  if (!deliver) return nullptr;
  FrcStage* stage = new (std::nothrow) FrcStage();
  if (!stage) return nullptr;
  if (ka::pthread_mutex_init(&stage->jobsMutex, nullptr) != ka::kPthreadOk) {
    delete stage;
    return nullptr;
  }
  if (ka::pthread_cond_init(&stage->jobsDone, nullptr) != ka::kPthreadOk) {
    ka::pthread_mutex_destroy(&stage->jobsMutex);
    delete stage;
    return nullptr;
  }
  stage->engine = engine;
  stage->deliver = deliver;
  stage->deliverContext = deliverContext;
  stage->interpolators = &Frc_Interpolators();
  stage->callbacks.release = FrcStage_TweenerRelease;
  stage->callbacks.complete = FrcStage_TweenerComplete;
  stage->callbacks.user = stage;
  return stage;
}

void FrcStage_Destroy(void* handle) {
  FrcStage* stage = static_cast<FrcStage*>(handle);
  if (!stage) return;
  ResetStage(stage);
  if (stage->tweener) stage->interpolators->tweenerDestroy(stage->tweener);
  ka::pthread_cond_destroy(&stage->jobsDone);
  ka::pthread_mutex_destroy(&stage->jobsMutex);
  delete stage;
}

void FrcStage_BeginFlush(void* handle) { static_cast<FrcStage*>(handle)->flushing.store(1); }

void FrcStage_EndFlush(void* handle) { FrcStage_WaitForTweener(static_cast<FrcStage*>(handle)); }

int32_t FrcStage_Process(void* handle, FrameRecord* frame) {
  FrcStage* stage = static_cast<FrcStage*>(handle);
  if (!frame) {
    ResetStage(stage);
    return 0;
  }
  FrameRecord* marker = nullptr;
  if (!frame->desc.plane0) {
    marker = frame;
    frame = nullptr;
  }
  FrameRecord* p = stage->held;
  FrameRecord* q = frame;
  if (p) Frame_AddRef(p);
  if (q) Frame_AddRef(q);
  if (!marker) {
    // The caller's reference on the new frame becomes the stage's.
    if (stage->held) Frame_Release(stage->held);
    frame->annotations.inputCounter = stage->counter++;
    stage->held = frame;
  }
  if (stage->engine->config.pulldownMode == 0 && p && q) EvenPulldown(p, q);

  const int32_t error = p ? RunOutputLoop(stage, p, q) : KVPROC_OK;
  if (p) Frame_Release(p);
  if (q) Frame_Release(q);
  if (marker) {
    FrcStage_WaitForTweener(stage);
    // Frames after a drain come in a new format, which may be written over
    // the one the held frame points at: it goes now, fully shown. The grid
    // starts again from the next frame, so that it keeps its time even when
    // the new stream's clock starts afresh.
    if (marker->type == FRAME_DRAIN) {
      if (stage->held) Frame_Release(stage->held);
      stage->held = nullptr;
      FrcStaging_Clear(&stage->staging);
      stage->nextTime = 0;
    }
  }
  if (error) {
    if (marker) Frame_Release(marker);
    Stage_Fail(stage->engine, error, L"The frame-rate stage", &stage->format.format);
    return 0;
  }
  if (marker) stage->deliver(stage->deliverContext, marker);
  return 0;
}

IKvproc_Filter* Kvproc_AddFrcStage(KvprocEngine* engine, IKvproc_Filter* next) {
  return Kvproc_CreateStage(engine, &kFrc, next, Engine_StageThreads(engine), 0);
}
