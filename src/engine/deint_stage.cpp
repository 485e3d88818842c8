#include "engine/deint_stage.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/frame_record.h"
#include "engine/log/logger.h"
#include "engine/stage_chain.h"
#include "engine/base/stage_failure.h"
#include "engine/base/stage_frames.h"

namespace {

const StageDescriptor kDeint = {DeintStage_Create, DeintStage_Destroy, DeintStage_Process,
                                nullptr, nullptr};

// Starts are compared on a grid of 225 ticks (1/120000 s, a divisor of every
// common field period), so that the rounding of upstream times cannot make a
// frame look earlier than its predecessor.
constexpr int64_t kTimeGrid = 225;

constexpr int32_t kMethodWeave = 1;
constexpr int32_t kMethodBlend = 2;
constexpr int32_t kMethodBob = 3;
constexpr int32_t kQualityLow = 1;
constexpr int32_t kLibraryKead = 8, kLibraryKmad = 9;
constexpr int32_t kLogWarning = 1;

bool IsMarkerType(const FrameRecord* frame) {
  return frame->type == FRAME_END_OF_STREAM || frame->type == FRAME_DRAIN;
}

void FillPlanes(DeintPlaneSet* set, const BufferDescriptor& desc) {
  // The library takes the planes in YV12 memory order: Y, V, U.
  set->luma = desc.plane0;
  set->chroma1 = desc.plane2;
  set->chroma2 = desc.plane1;
  set->reserved = nullptr;
}

bool SameLayout(const BufferDescriptor* other, const BufferDescriptor& cur) {
  return other && other->lumaPitch == cur.lumaPitch && other->fieldMode == cur.fieldMode;
}

// Gives up on everything the pass touched: the arriving frame, the outputs
// made so far, the held and the previous frame.
int32_t FailPass(DeintStage* stage, FrameRecord* arriving, FrameRecord* a, FrameRecord* b,
                 int32_t error) {
  if (arriving) Frame_Release(arriving);
  Stage_DropFrame(&a);
  Stage_DropFrame(&b);
  Stage_DropFrame(&stage->current);
  Stage_DropFrame(&stage->previous);
  return error ? error : KVPROC_E_PROCESS;
}

// Fills A (and B at double rate) from the held frame H, the first and second
// field of H. Both keep H's annotations; the field counter of B is H's + 1.
void StampOutputs(const FrameRecord* h, FrameRecord* a, FrameRecord* b) {
  const int64_t d = h->desc.duration;
  a->annotations.doubleRatePair = 0;
  a->annotations.secondOfPair = 0;
  a->annotations.fieldCounter = h->annotations.fieldCounter;
  a->annotations.undividedDuration = d;
  a->desc.duration = d;
  a->desc.fieldMode = FIELD_PROGRESSIVE;
  if (!b) return;
  const int64_t half = d / 2;
  a->annotations.doubleRatePair = 1;
  a->desc.duration = half;
  b->annotations.doubleRatePair = 1;
  b->annotations.secondOfPair = 1;
  b->annotations.fieldCounter = h->annotations.fieldCounter + 1;
  b->annotations.undividedDuration = d;
  b->desc.startTime = h->desc.startTime + half;
  b->desc.duration = d - half;
  b->desc.fieldMode = FIELD_PROGRESSIVE;
  b->desc.flags &= ~uint32_t(BUFFER_DISCONTINUITY);
}

// One pass over the held frame, with `arriving` (a frame, or null) as its next
// picture; afterwards the held frame is the previous one and `arriving` is
// held. 0, or the code of a failure that has dropped everything.
int32_t HandleHeld(DeintStage* stage, FrameRecord* arriving) {
  FrameRecord* h = stage->current;
  FrameRecord* a = nullptr;
  FrameRecord* b = nullptr;
  if (h) {
    const ProcessingConfig& config = stage->engine->config;
    const int32_t method = config.deintMethod;
    const bool doubleRate = !(method == kMethodWeave || method == kMethodBlend ||
                              method == kMethodBob || config.quality == kQualityLow);
    bool interlaced =
        h->desc.fieldMode == FIELD_TOP_FIRST || h->desc.fieldMode == FIELD_BOTTOM_FIRST;
    if (method == kMethodWeave) {
      h->desc.fieldMode = FIELD_PROGRESSIVE;
      interlaced = false;
    }
    if (!interlaced) {
      // H goes on as it is; the stage keeps a reference as its previous frame.
      Frame_AddRef(h);
      a = h;
    } else {
      if (FormatSource_Changed(&stage->source, h)) {
        stage->format = *reinterpret_cast<const GenerationFormat*>(h->format);
        stage->format.format.fieldOrder = FIELD_PROGRESSIVE;
      }
      const VideoFormat* format = &stage->format.format;
      int32_t error = KVPROC_OK;
      a = Frame_New(stage->engine, FRAME_POOLED, h, &stage->format, &error);
      if (a && doubleRate) b = Frame_New(stage->engine, FRAME_POOLED, h, &stage->format, &error);
      if (!a || (doubleRate && !b)) return FailPass(stage, arriving, a, b, error);
      StampOutputs(h, a, b);

      const FrameRecord* prev = stage->previous;
      const bool prevUsable = prev && !Frame_IsDiscontinuous(h) &&
                              prev->annotations.fieldCounter == h->annotations.fieldCounter - 2;
      const bool nextUsable = arriving && !Frame_IsDiscontinuous(arriving);
      error = DeintStage_Run(stage, h->annotations.fieldCounter / 2,
                             prevUsable ? &prev->desc : nullptr, &h->desc,
                             nextUsable ? &arriving->desc : nullptr, &a->desc,
                             b ? &b->desc : nullptr, format);
      if (error) return FailPass(stage, arriving, a, b, error);
    }
  }
  if (stage->previous) Frame_Release(stage->previous);
  stage->previous = h;
  stage->current = arriving;
  if (a) stage->deliver(stage->deliverContext, a);
  if (b) stage->deliver(stage->deliverContext, b);
  return KVPROC_OK;
}

// Places f on the time line; false when f was a late frame (then released).
bool PlaceOnTimeLine(DeintStage* stage, FrameRecord* f) {
  int64_t& e = stage->expected;
  if (f->desc.flags & BUFFER_START_VALID) {
    e = ((e + kTimeGrid / 2) / kTimeGrid) * kTimeGrid;
    if (!stage->started) {
      e = f->desc.startTime;
      if (f->desc.flags & BUFFER_DURATION_VALID) stage->interval = f->desc.duration;
    }
    if (f->desc.startTime < e) {
      if (!IsMarkerType(f)) {
        Frame_Release(f);
        return false;
      }
      // A marker from the past still flushes, but it says nothing about how
      // long the held frame lasts: that keeps its duration.
      return true;
    }
    e = f->desc.startTime;
  } else {
    e += stage->interval;
  }
  // A marker keeps the time it was given (reported back when it is done);
  // only pictures are stamped.
  if (f->desc.plane0) {
    f->desc.startTime = e;
    f->desc.flags |= BUFFER_START_VALID;
  }
  f->annotations.fieldCounter = stage->counter;
  stage->counter += 2;
  stage->started = 1;
  if (FrameRecord* h = stage->current) {
    stage->interval = e - h->desc.startTime;
    h->desc.duration = stage->interval;
    h->desc.flags |= BUFFER_DURATION_VALID;
  }
  return true;
}

void ResetStage(DeintStage* stage) {
  Stage_DropFrame(&stage->current);
  Stage_DropFrame(&stage->previous);
  stage->expected = 0;
  stage->interval = 0;
  stage->started = 0;
  stage->counter = 0;
}

// Pictures narrower or lower than kmad's blocks (a pre-scaled interlaced
// frame for a small output can be) are deinterlaced by the motion adaptive
// method, with one warning: the refusal is no failure of the stream.
bool KmadTakesSize(DeintStage* stage, const VideoFormat* format) {
  if (format->width >= KDEINT_KMAD_MIN_SIZE && format->height >= KDEINT_KMAD_MIN_SIZE) return true;
  if (!stage->warned) {
    stage->warned = 1;
    g_engineLogger.Log(kLogWarning,
                       L"Deinterlacing method \"motioncompensated\" cannot process %dx%d pictures "
                       L"(it takes at least %dx%d); \"motionadaptive\" is used instead",
                       format->width, format->height, KDEINT_KMAD_MIN_SIZE, KDEINT_KMAD_MIN_SIZE);
  }
  return false;
}

}  // namespace

int32_t DeintStage_LibraryMethod(int32_t deintMethod) {
  switch (deintMethod) {
    case kMethodBlend: return 2;
    case kMethodBob: return 3;
    case 5: return kLibraryKmad;  // motion compensated
    default: return kLibraryKead;  // motion adaptive and anything else
  }
}

void* DeintStage_Create(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext,
                        int32_t) {
  if (!deliver) return nullptr;
  DeintStage* stage = static_cast<DeintStage*>(std::calloc(1, sizeof(DeintStage)));
  if (!stage) return nullptr;
  stage->engine = engine;
  stage->deliver = deliver;
  stage->deliverContext = deliverContext;
  return stage;
}

void DeintStage_Destroy(void* handle) {
  DeintStage* stage = static_cast<DeintStage*>(handle);
  if (!stage) return;
  ResetStage(stage);
  Kdeint_Destroy(stage->library);
  std::free(stage);
}

int32_t DeintStage_Run(DeintStage* stage, int32_t frameNumber, const BufferDescriptor* prev,
                       const BufferDescriptor* cur, const BufferDescriptor* next,
                       const BufferDescriptor* outA, const BufferDescriptor* outB,
                       const VideoFormat* format) {
  if (!cur || !outA) return KVPROC_E_PROCESS;
  int32_t method = DeintStage_LibraryMethod(stage->engine->config.deintMethod);
  if (method == kLibraryKmad && !KmadTakesSize(stage, format)) method = kLibraryKead;
  const int32_t key[4] = {format->width, format->height, int32_t(KDEINT_FOURCC_YV12), method};
  if (stage->library && std::memcmp(key, stage->instanceKey, sizeof(key)) != 0) {
    Kdeint_Destroy(stage->library);
    stage->library = nullptr;
  }
  if (!stage->library) {
    stage->library = Kdeint_Create(key[3], key[0], key[1], KDEINT_FOURCC_YV12, nullptr, 0);
    if (!stage->library) return KVPROC_E_MEMORY;
    Kdeint_UseWorkPool(stage->library, stage->engine->workPool);
    std::memcpy(stage->instanceKey, key, sizeof(key));
  }
  DeintFrameRecord record = {};
  FillPlanes(&record.out_a, *outA);
  if (outB) FillPlanes(&record.out_b, *outB);
  if (SameLayout(prev, *cur)) FillPlanes(&record.prev, *prev);
  FillPlanes(&record.cur, *cur);
  if (SameLayout(next, *cur)) FillPlanes(&record.next, *next);
  record.out_stride = outA->lumaPitch;
  record.in_stride = cur->lumaPitch;
  record.flags = cur->fieldMode == FIELD_TOP_FIRST ? DEINT_TOP_FIELD_FIRST : 0;
  record.frame_number = frameNumber;
  return Kdeint_Process(stage->library, &record) < 0 ? KVPROC_E_PROCESS : KVPROC_OK;
}

int32_t DeintStage_Process(void* handle, FrameRecord* frame) {
  DeintStage* stage = static_cast<DeintStage*>(handle);
  if (!frame) {
    ResetStage(stage);
    return 0;
  }
  if (!PlaceOnTimeLine(stage, frame)) return 0;

  FrameRecord* marker = nullptr;
  if (!frame->desc.plane0) {
    marker = frame;
    frame = nullptr;
    stage->started = 0;
  }
  int32_t error = HandleHeld(stage, frame);
  // A marker flushes: the held frame goes out without a next picture, the
  // previous one is let go, and only then does the marker pass.
  while (!error && marker && (stage->previous || stage->current))
    error = HandleHeld(stage, nullptr);
  if (error) {
    if (marker) Frame_Release(marker);
    Stage_Fail(stage->engine, error, L"The deinterlacing stage", &stage->format.format);
    return 0;
  }
  if (marker) stage->deliver(stage->deliverContext, marker);
  return 0;
}

IKvproc_Filter* Kvproc_AddDeintStage(KvprocEngine* engine, IKvproc_Filter* next) {
  return Kvproc_CreateStage(engine, &kDeint, next, Engine_StageThreads(engine), 0);
}
