#include "engine/frc_interpolators.h"

#include <atomic>
#include <climits>

#include "engine/base/frame_record.h"
#include "engine/frc_stage.h"
#include "engine/base/stage_frames.h"
#include "engine/log/logger.h"

namespace {

// Both interpolators are linked into the engine.
const FrcInterpolators kBuiltIn = {Tweener_Create, Tweener_Process, Tweener_Flush, Tweener_Wait,
                                   Tweener_Destroy, MciHq_Create,   MciHq_Process, MciHq_Destroy};

std::atomic<const FrcInterpolators*> g_table{&kBuiltIn};

// Phases go to the interpolators in units of 4096 ticks.
constexpr int kPhaseShift = 12;
constexpr int32_t kDefaultDenominator = 4096;
constexpr uint32_t kAllCpuFeatures = 0xFFFFFFFFu;
constexpr int32_t kLogWarning = 1;

int32_t ClampToInt32(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
}

// Phase and denominator of output r between p (0) and its successor
// (denominator), in units of 4096 ticks; the phase stays inside 0..denominator.
void PhaseOf(const FrameRecord* p, const FrameRecord* r, int32_t* phase, int32_t* denominator) {
  *phase = 0;
  *denominator = kDefaultDenominator;
  if (!r) return;
  const int64_t den = p->desc.duration >> kPhaseShift;
  if (den > 0) *denominator = ClampToInt32(den);
  int64_t ph = (r->desc.startTime - p->desc.startTime) >> kPhaseShift;
  // An output at 0 for a stream whose first frame starts just after 0 shows
  // that first frame, not a picture before it.
  if (r->desc.startTime == 0 && p->desc.startTime > 0 && p->desc.startTime < r->desc.duration / 2)
    ph = 0;
  if (ph < 0) ph = 0;
  if (ph > *denominator) ph = *denominator;
  *phase = int32_t(ph);
}

TweenerFrameDesc TweenerDesc(FrameRecord* frame) {
  TweenerFrameDesc d = {};
  d.plane[0] = frame->desc.plane0;
  d.plane[1] = frame->desc.plane1;
  d.plane[2] = frame->desc.plane2;
  d.stride = frame->desc.lumaPitch;
  d.fourcc = TWEENER_FOURCC_YV12;
  d.handle = frame;
  return d;
}

// Takes a place for one more interpolated picture, waiting while the
// interpolator holds as many as the stage allows.
void WaitForJobSlot(FrcStage* stage) {
  ka::pthread_mutex_lock(&stage->jobsMutex);
  while (stage->jobsInFlight >= kFrcMaxJobsInFlight)
    ka::pthread_cond_wait(&stage->jobsDone, &stage->jobsMutex);
  ++stage->jobsInFlight;
  ka::pthread_mutex_unlock(&stage->jobsMutex);
}

void JobDone(FrcStage* stage) {
  ka::pthread_mutex_lock(&stage->jobsMutex);
  --stage->jobsInFlight;
  ka::pthread_cond_signal(&stage->jobsDone);
  ka::pthread_mutex_unlock(&stage->jobsMutex);
}

// Every job the interpolator still has is delivered before it goes.
void DestroyTweener(FrcStage* stage) {
  if (!stage->tweener) return;
  stage->interpolators->tweenerWait(stage->tweener);
  stage->interpolators->tweenerDestroy(stage->tweener);
  stage->tweener = nullptr;
}

// The method's library is not in this build: it cannot be created, like an
// interpolator that refuses the size.
int32_t Unavailable(FrcStage* stage, const wchar_t* method) {
  if (!(stage->warned & kFrcWarnedMethod)) {
    stage->warned |= kFrcWarnedMethod;
    g_engineLogger.Log(
        kLogWarning, L"Frame-rate conversion method \"%s\" is not available in this build", method);
  }
  return KVPROC_E_MEMORY;
}

int32_t InterpolateMotionCompensated(FrcStage* stage, int32_t pairIndex, FrameRecord* p,
                                     FrameRecord* q, FrameRecord** output,
                                     const VideoFormat* format) {
  if (!p) return KVPROC_E_PROCESS;
  const FrcInterpolators& api = *stage->interpolators;
  if (!Frc_HasTweener(api)) return Unavailable(stage, L"motioncompensated");
  if (stage->tweener && (stage->interpolatorKey[0] != format->width ||
                         stage->interpolatorKey[1] != format->height))
    DestroyTweener(stage);
  if (!stage->tweener) {
    FrcStage_DestroyHq(stage);
    // The engine uses neither the interpolator's accelerator route nor its
    // debug overlay: no hooks here, and no overlay flags with each picture.
    stage->tweener = api.tweenerCreate(format->width, format->height, 0, kAllCpuFeatures, -1,
                                       &stage->callbacks, nullptr);
    if (!stage->tweener) return KVPROC_E_MEMORY;
    stage->interpolatorKey[0] = format->width;
    stage->interpolatorKey[1] = format->height;
    stage->interpolatorKey[2] = 0;
  }
  FrameRecord *earlier, *later;
  const int32_t staged = FrcStaging_Pair(&stage->staging, stage->engine, p, q, &earlier, &later);
  if (staged) return staged;
  FrameRecord* r = output ? *output : nullptr;
  const TweenerFrameDesc laterDesc = TweenerDesc(later);
  const TweenerFrameDesc earlierDesc = TweenerDesc(earlier);
  TweenerFrameDesc outDesc = {};
  if (r) outDesc = TweenerDesc(r);
  int32_t phase, denominator;
  PhaseOf(p, r, &phase, &denominator);

  if (r) WaitForJobSlot(stage);
  // The release callback gives these two back.
  Frame_AddRef(earlier);
  Frame_AddRef(later);
  if (api.tweenerProcess(stage->tweener, &laterDesc, &earlierDesc, r ? &outDesc : nullptr, phase,
                         denominator, pairIndex, 0, 0) < 0) {
    if (r) JobDone(stage);
    Frame_Release(earlier);
    Frame_Release(later);
    return KVPROC_E_PROCESS;
  }
  if (r) *output = nullptr;  // it comes back through the completion callback
  if (!stage->engine->threaded) FrcStage_WaitForTweener(stage);
  return KVPROC_OK;
}

int32_t InterpolateHighQuality(FrcStage* stage, int32_t pairIndex, FrameRecord* p,
                               FrameRecord* q, FrameRecord* r, const VideoFormat* format) {
  if (!r) return KVPROC_OK;
  if (!p) return KVPROC_E_PROCESS;
  const FrcInterpolators& api = *stage->interpolators;
  if (!Frc_HasMciHq(api)) return Unavailable(stage, L"motioncompensated_hq");
  // The context reads every input in the layout it was made for; a later
  // frame that cannot share the earlier one's makes the pair discontinuous,
  // the earlier frame serving as both.
  FrameRecord *earlier, *later;
  const int32_t staged = FrcStaging_Pair(&stage->staging, stage->engine, p, q, &earlier, &later);
  if (staged) return staged;
  const int32_t key[3] = {format->width, format->height, earlier->desc.lumaPitch};
  if (stage->hq && (stage->interpolatorKey[0] != key[0] || stage->interpolatorKey[1] != key[1] ||
                    stage->interpolatorKey[2] != key[2]))
    FrcStage_DestroyHq(stage);
  if (!stage->hq) {
    DestroyTweener(stage);
    stage->hq = api.mciHqCreate(key[0], key[1], key[2], kAllCpuFeatures, MCIHQ_FOURCC_YV12);
    if (!stage->hq) return KVPROC_E_MEMORY;
    for (int i = 0; i < 3; ++i) stage->interpolatorKey[i] = key[i];
  }
  const BufferDescriptor& e = earlier->desc;
  const BufferDescriptor& l = later->desc;
  int32_t phase, denominator;
  PhaseOf(p, r, &phase, &denominator);
  api.mciHqProcess(stage->hq, r->desc.plane0, r->desc.plane1, r->desc.plane2, r->desc.lumaPitch,
                   phase, denominator, e.plane0, e.plane1, e.plane2, l.plane0, l.plane1, l.plane2,
                   pairIndex);
  return KVPROC_OK;
}

}  // namespace

const FrcInterpolators& Frc_Interpolators() { return *g_table.load(); }

void Frc_SetInterpolators(const FrcInterpolators* table) {
  // Only the pointer is kept, so the caller's table must outlive its use by stages.
  g_table.store(table ? table : &kBuiltIn);
}

void FrcStage_WaitForTweener(FrcStage* stage) {
  if (stage->tweener) stage->interpolators->tweenerWait(stage->tweener);
}

void FrcStage_DestroyHq(FrcStage* stage) {
  if (!stage->hq) return;
  stage->interpolators->mciHqDestroy(stage->hq);
  stage->hq = nullptr;
}

int32_t FrcStage_Interpolate(FrcStage* stage, int32_t pairIndex, FrameRecord* p, FrameRecord* q,
                             FrameRecord** output, const VideoFormat* format) {
  switch (stage->engine->config.frcMethod) {
    case kFrcMethodMotionCompensated:
      return InterpolateMotionCompensated(stage, pairIndex, p, q, output, format);
    case kFrcMethodHighQuality:
      return InterpolateHighQuality(stage, pairIndex, p, q, output ? *output : nullptr, format);
    default:
      return KVPROC_E_PROCESS;
  }
}

int FrcStage_TweenerRelease(void*, void* later, void* earlier) {
  Frame_Release(static_cast<FrameRecord*>(later));
  Frame_Release(static_cast<FrameRecord*>(earlier));
  return 0;
}

int FrcStage_TweenerComplete(void* handle, void* output, uint32_t flags) {
  FrcStage* stage = static_cast<FrcStage*>(handle);
  FrameRecord* frame = static_cast<FrameRecord*>(output);
  if (!(flags & TWEENER_NOT_RENDERED)) {
    stage->deliver(stage->deliverContext, frame);
  } else {
    Stage_DropFrame(&frame);
    Engine_SetStageError(stage->engine, KVPROC_E_PROCESS);
  }
  // Counted out only once handed on, so that the pictures on their way to
  // the next stage still count as held.
  JobDone(stage);
  return 0;
}
