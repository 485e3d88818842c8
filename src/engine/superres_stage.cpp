#include "engine/superres_stage.h"

#include "engine/base/frame_record.h"
#include "engine/log/logger.h"
#include "engine/stage_chain.h"
#include "engine/base/stage_failure.h"
#include "engine/base/stage_frames.h"

namespace {

const StageDescriptor kSr = {SuperResStage_Create, SuperResStage_Destroy, SuperResStage_Process,
                             SuperResStage_BeginFlush, nullptr};

// The library's upscale returns this when the stop test made it give up.
constexpr int32_t kUpscaleStopped = -2;

// The library keeps this many frames besides the one being doubled.
constexpr int32_t kHistory = 4;
constexpr int32_t kLogWarning = 1;

bool WindowEmpty(const SuperResStage* stage) {
  return !stage->newest && !stage->middle && !stage->oldest;
}

// The library and the window go together: neither outlives the other, so the
// window's entries always name the library's frames, in order.
void DropLibrary(SuperResStage* stage) {
  if (stage->context) stage->library->destroy(stage->context);
  stage->context = nullptr;
  Stage_DropFrame(&stage->newest);
  Stage_DropFrame(&stage->middle);
  Stage_DropFrame(&stage->oldest);
}

bool Active(const SuperResStage* stage, const FrameRecord* frame) {
  const KvprocEngine* e = stage->engine;
  // The library reads three planes with a chroma stride of half the luma's.
  return e->config.superResolution != 0 && frame->format->pixelCode == PIXEL_YV12 &&
         2 * frame->desc.chromaPitch == frame->desc.lumaPitch &&
         SuperResStage_Doubles(frame->format->width, frame->format->height, e->output.format.width,
                         e->output.format.height);
}

int32_t Flushing(void* stage) { return static_cast<SuperResStage*>(stage)->flushing.load(); }

int32_t EnsureLibrary(SuperResStage* stage, int32_t w, int32_t h) {
  if (stage->context && (stage->librarySize[0] != w || stage->librarySize[1] != h))
    DropLibrary(stage);
  if (stage->context) return KVPROC_OK;
  DropLibrary(stage);
  stage->context = stage->library->create(w, h, kHistory);
  if (!stage->context) {
    if (!stage->warned) {
      stage->warned = 1;
      g_engineLogger.Log(kLogWarning, L"2x super resolution could not start at %dx%d", w, h);
    }
    return KVPROC_E_MEMORY;
  }
  if (stage->library->setStop) stage->library->setStop(stage->context, Flushing, stage);
  stage->librarySize[0] = w;
  stage->librarySize[1] = h;
  return KVPROC_OK;
}

// The oldest entry's doubled picture, with its times, handed on; a flush
// drops it. KVPROC_E_FLUSHING when the flush stopped the upscale.
int32_t EmitOldest(SuperResStage* stage) {
  FrameRecord* oldest = stage->oldest;
  int32_t error = KVPROC_OK;
  FrameRecord* out = Frame_New(stage->engine, FRAME_POOLED, oldest, &oldest->ownFormat, &error);
  if (!out) return error ? error : KVPROC_E_MEMORY;
  out->annotations.onDoubledGrid = 1;
  if (out->desc.flags & BUFFER_RECT_VALID) {
    out->desc.rectX *= 2;
    out->desc.rectY *= 2;
    out->desc.rectWidth *= 2;
    out->desc.rectHeight *= 2;
  }
  uint8_t* planes[3] = {out->desc.plane0, out->desc.plane1, out->desc.plane2};
  const int32_t upscaled =
      stage->library->upscale(stage->context, planes, nullptr, out->desc.lumaPitch);
  if (upscaled < 0 || stage->flushing.load()) {
    Stage_DropFrame(&out);
    return upscaled == kUpscaleStopped || upscaled >= 0 ? KVPROC_E_FLUSHING : KVPROC_E_PROCESS;
  }
  Frame_Release(oldest);
  stage->oldest = nullptr;
  stage->deliver(stage->deliverContext, out);
  return KVPROC_OK;
}

// One pass: the window moves on by one, frame (may be null) joins it, and the
// entry that has become the oldest goes out doubled. Takes over frame.
int32_t Pass(SuperResStage* stage, FrameRecord* frame) {
  int32_t error = KVPROC_OK;
  if (frame) error = EnsureLibrary(stage, frame->format->width, frame->format->height);
  if (error == KVPROC_OK) {
    // The oldest slot is always empty here: its frame went out last pass.
    stage->oldest = stage->middle;
    stage->middle = stage->newest;
    stage->newest = nullptr;
    if (frame) {
      stage->newest =
          Frame_New(stage->engine, FRAME_TIMING_ONLY, frame, &stage->format, &error);
      if (stage->newest) {
        const uint8_t* planes[3] = {frame->desc.plane0, frame->desc.plane1, frame->desc.plane2};
        // A frame the library refuses would put its ring a frame behind the
        // window.
        if (stage->library->addFrame(stage->context, planes, frame->desc.lumaPitch, nullptr, 0) < 0)
          error = KVPROC_E_PROCESS;
      } else if (!error) {
        error = KVPROC_E_MEMORY;
      }
    }
  }
  if (frame) Frame_Release(frame);
  if (error == KVPROC_OK && stage->oldest) error = EmitOldest(stage);
  // A frame that cannot go out would leave the window behind the library's
  // ring: both start afresh instead.
  if (error != KVPROC_OK) DropLibrary(stage);
  return error;
}

}  // namespace

void* SuperResStage_Create(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext,
                           int32_t) {
  SuperResStage* stage = StageState_New<SuperResStage>(engine, deliver, deliverContext);
  if (!stage) return nullptr;
  stage->library = &SuperRes_Library();
  return stage;
}

void SuperResStage_Destroy(void* handle) {
  SuperResStage* stage = static_cast<SuperResStage*>(handle);
  if (!stage) return;
  DropLibrary(stage);
  std::free(stage);
}

int32_t SuperResStage_Process(void* handle, FrameRecord* frame) {
  SuperResStage* stage = static_cast<SuperResStage*>(handle);
  if (!frame) {
    DropLibrary(stage);
    stage->warned = 0;
    stage->flushing.store(0);
    return 0;
  }
  FrameRecord* marker = nullptr;
  if (!frame->desc.plane0) {
    marker = frame;
    frame = nullptr;
  }
  if (frame && FormatSource_Changed(&stage->source, frame)) {
    stage->format = *reinterpret_cast<const GenerationFormat*>(frame->format);
    stage->format.format.width = 2 * frame->format->width;
    stage->format.format.height = 2 * frame->format->height;
  }
  // A marker carries the engine's input format, which need not be the size
  // of the frames here: it flushes whatever the window holds.
  const bool active = frame ? Active(stage, frame) : !WindowEmpty(stage);
  int32_t error = KVPROC_OK;
  if (active) {
    error = Pass(stage, frame);
    frame = nullptr;
  }
  // Whatever goes on after the window (a marker, or a frame this stage does
  // not double) waits until the window's frames have gone out before it.
  const bool flush = marker || frame;
  while (error == KVPROC_OK && flush && !WindowEmpty(stage)) error = Pass(stage, nullptr);
  if (error != KVPROC_OK) {
    if (frame) Frame_Release(frame);
    if (marker) Frame_Release(marker);
    // A flush is no failure: the reset that follows it starts afresh.
    Stage_Fail(stage->engine, error, L"The 2x super-resolution stage", &stage->format.format,
               error == KVPROC_E_MEMORY ? L"no memory for the frame or the library's frame ring"
                                        : nullptr);
    return 0;
  }
  if (frame) stage->deliver(stage->deliverContext, frame);
  if (marker) stage->deliver(stage->deliverContext, marker);
  return 0;
}

void SuperResStage_BeginFlush(void* handle) {
  static_cast<SuperResStage*>(handle)->flushing.store(1);
}

IKvproc_Filter* Kvproc_AddSuperResStage(KvprocEngine* engine, IKvproc_Filter* next) {
  return Kvproc_CreateStage(engine, &kSr, next, Engine_StageThreads(engine), 0);
}
