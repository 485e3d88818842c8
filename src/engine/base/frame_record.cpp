/*
 * Moves records between the engine's free queue and the stages. Each function that makes a frame
 * takes a cleared record, fills its descriptor by type and ends in Finish, which hands the frame
 * out with a count of one or requeues the record with an error code. Frame_Release counts down
 * under the frame's mutex, acts on the type outside it, then requeues the record. The atomic
 * deliveryError links both ends: a failed delivery also makes later output allocations fail.
 */
#include "engine/base/frame_record.h"

#include "engine/base/buffer_pool.h"
#include "engine/base/engine_lock.h"

namespace {

// Blocks while every record is in use. error (may be null) says why none came.
FrameRecord* TakeClearedRecord(KvprocEngine* engine, int32_t* error) {
  if (!engine) {
    if (error) *error = KVPROC_E_HANDLE;
    return nullptr;
  }
  FrameRecord* frame = static_cast<FrameRecord*>(BlockingQueue_Pop(engine->freeQueue));
  if (!frame) {
    if (error) *error = KVPROC_E_MEMORY;
    return nullptr;
  }
  // Finish sets the remaining fields. mutexPtr is left alone, because it belongs to the record and
  // outlasts any one frame.
  frame->referenced = nullptr;
  frame->annotations = FrameAnnotations();
  frame->desc = BufferDescriptor();
  return frame;
}

FrameRecord* Finish(KvprocEngine* engine, FrameRecord* frame, int32_t type,
                    const GenerationFormat* format, int32_t code, int32_t* error) {
  if (error) *error = code;
  if (code != KVPROC_OK) {
    // RunReleaseAction is skipped, as a record that failed here took over no sample and no pool
    // buffer.
    BlockingQueue_Push(engine->freeQueue, frame);
    return nullptr;
  }
  frame->engine = engine;
  frame->type = type;
  frame->refCount = 1;
  frame->dropped = 0;
  // Each frame keeps its own copy: the stage that made the format may
  // rewrite its copy for the next frame while this one is still downstream.
  if (format) {
    frame->ownFormat = *format;
    frame->format = &frame->ownFormat.format;
  } else {
    frame->format = nullptr;
  }
  return frame;
}

// A delivery failure is recorded only when none is pending already.
void RecordDeliveryFailure(KvprocEngine* engine) {
  // The exchange succeeds only from zero, so an allocation error already pending keeps its code.
  int32_t none = 0;
  engine->deliveryError.compare_exchange_strong(none, KVPROC_E_DELIVER);
}

void RunReleaseAction(FrameRecord* frame) {
  KvprocEngine* engine = frame->engine;
  const EngineCallbacks& cb = engine->callbacks;
  switch (frame->type) {
    case FRAME_INPUT_SAMPLE:
      if (cb.releaseInput) cb.releaseInput(cb.user, frame->desc.sample);
      break;
    case FRAME_OUTPUT_SAMPLE: {
      // Any sample the filter gave us goes back, even one without a picture:
      // keeping it would starve the downstream allocator.
      if (!frame->desc.sample && !frame->desc.plane0) break;
      // A sample goes back as dropped when it has no picture, when it was marked, or when an error
      // is pending, so one failed delivery turns the samples after it into drops.
      const int dropped = (!frame->desc.plane0 || frame->dropped ||
                           engine->deliveryError.load() != 0) ? 1 : 0;
      if (cb.deliverOutput && !cb.deliverOutput(cb.user, frame->desc.sample, dropped))
        RecordDeliveryFailure(engine);
      break;
    }
    case FRAME_POOLED:
      Kvproc_PoolFree(engine, &frame->desc);
      break;
    case FRAME_REFERENCE:
      // Gives back the reference taken by Frame_NewRef. If it was the last one, the source's own
      // action runs inside this call and its record is queued before this one.
      Frame_Release(frame->referenced);
      break;
    case FRAME_END_OF_STREAM:
      if (cb.markerDone) cb.markerDone(cb.user, frame->desc.sample, &frame->desc.startTime);
      break;
    default:
      break;
  }
}

}  // namespace

FrameRecord* Frame_New(KvprocEngine* engine, int32_t type, const FrameRecord* source,
                       const GenerationFormat* format, int32_t* error) {
  FrameRecord* frame = TakeClearedRecord(engine, error);
  if (!frame) return nullptr;
  if (!format) return Finish(engine, frame, type, format, KVPROC_E_INVALID, error);
  int32_t code = KVPROC_E_INVALID;
  switch (type) {
    case FRAME_POOLED:
      if (source) {
        // Copied before the allocation, which works on the same descriptor; in the other order the
        // source's planes would replace those of the new buffer.
        frame->annotations = source->annotations;
        frame->desc = source->desc;
      }
      code = Kvproc_PoolAlloc(engine, &frame->desc, &format->format);
      break;
    case FRAME_TIMING_ONLY:
      if (source) {
        frame->annotations = source->annotations;
        frame->desc = source->desc;
      }
      // The copied times stay but no picture does, so the conversion stage, which tests plane0,
      // passes such a frame on.
      frame->desc.plane0 = frame->desc.plane1 = frame->desc.plane2 = nullptr;
      frame->desc.lumaPitch = frame->desc.chromaPitch = 0;
      code = KVPROC_OK;
      break;
    case FRAME_END_OF_STREAM:
    case FRAME_DRAIN:
      code = KVPROC_OK;
      break;
    default:
      break;
  }
  return Finish(engine, frame, type, format, code, error);
}

FrameRecord* Frame_NewRef(KvprocEngine* engine, FrameRecord* source) {
  if (!source) return nullptr;
  FrameRecord* frame = TakeClearedRecord(engine, nullptr);
  if (!frame) return nullptr;
  frame->annotations = source->annotations;
  frame->desc = source->desc;
  // This reference keeps the source's planes from going back to their owner while the new frame
  // points at them.
  Frame_AddRef(source);
  Finish(engine, frame, FRAME_REFERENCE, source->format ? &source->ownFormat : nullptr, KVPROC_OK,
         nullptr);
  frame->referenced = source;
  return frame;
}

// Unlike Frame_New, this accepts a null format and leaves frame->format null. A null desc or
// another type gives KVPROC_E_INVALID.
FrameRecord* Frame_NewExternal(KvprocEngine* engine, int32_t type, const BufferDescriptor* desc,
                               const GenerationFormat* format, int32_t* error) {
  FrameRecord* frame = TakeClearedRecord(engine, error);
  if (!frame) return nullptr;
  int32_t code = KVPROC_E_INVALID;
  if (desc && type == FRAME_INPUT_SAMPLE) {
    frame->desc = *desc;
    code = KVPROC_OK;
  } else if (desc && type == FRAME_OUTPUT_SAMPLE) {
    code = Kvproc_AllocOutputDesc(engine, &frame->desc, desc);
  }
  return Finish(engine, frame, type, format, code, error);
}

int32_t Frame_AddRef(FrameRecord* frame) {
  if (!frame) return 0;
  EngineLock lock(frame->mutexPtr);
  return ++frame->refCount;
}

int32_t Frame_Release(FrameRecord* frame) {
  if (!frame) return 0;
  {
    // The lock covers only the count and ends before the release action, which may call the filter
    // or release a referenced frame and so lock again. Just one caller sees zero, so the action
    // runs once.
    EngineLock lock(frame->mutexPtr);
    const int32_t count = --frame->refCount;
    if (count != 0) return count;
  }
  RunReleaseAction(frame);
  // Most recently released first: its memory is the warmest.
  BlockingQueue_PushFront(frame->engine->freeQueue, frame);
  return 0;
}

void Frame_SetDropped(FrameRecord* frame) {
  if (!frame) return;
  EngineLock lock(frame->mutexPtr);
  frame->dropped = 1;
}

bool Frame_IsDropped(FrameRecord* frame) {
  if (!frame) return false;
  EngineLock lock(frame->mutexPtr);
  return frame->dropped != 0;
}

int32_t Kvproc_AllocOutputDesc(KvprocEngine* engine, BufferDescriptor* dst,
                               const BufferDescriptor* templ) {
  // Bad arguments return without touching deliveryError, so they do not stop later allocations.
  if (!engine || !dst || !templ) return KVPROC_E_INVALID;
  *dst = *templ;
  const EngineCallbacks& cb = engine->callbacks;
  // With an error pending the filter is not asked at all.
  if (engine->deliveryError.load() == 0 && cb.allocOutput && cb.allocOutput(cb.user, dst))
    return KVPROC_OK;
  engine->deliveryError.store(KVPROC_E_ALLOCATE);
  return KVPROC_E_ALLOCATE;
}
