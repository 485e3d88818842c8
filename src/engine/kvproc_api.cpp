/*
 * Implements the engine's handle-based calls: they check their arguments, wrap samples and markers
 * in frame records and pass these to the head of the stage chain. Samples are refused until both
 * an output and an input format are in force, and while an error is pending. Errors raised inside
 * the chain are stored in the engine and surface at the next Kvproc_Receive. Changing a format
 * first empties the chain, by a reset for the output and by a drain for the input, and raises a
 * generation number.
 */
#include "engine/kvproc.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <new>

#include "engine/border_color.h"
#include "engine/base/buffer_pool.h"
#include "engine/format_rules.h"
#include "engine/base/frame_record.h"
#include "engine/stage_chain.h"
#include "engine/base/stage_failure.h"
#include "platform/sync/work_pool.h"

namespace {

// Every frame back in the free queue, every buffer back to the heap, and no
// error left pending.
void ResetChainAndPool(KvprocEngine* engine) {
  // The stages give up their frames before the pool lets the buffers go; errors are cleared last,
  // so one raised by the reset itself does not survive it.
  if (engine->head) engine->head->Reset();
  Kvproc_PoolReleaseAll(engine);
  Engine_ClearErrors(engine);
}

// Hands a drain marker to the head and waits until it has left the tail.
int32_t DrainChain(KvprocEngine* engine) {
  int32_t error = 0;
  FrameRecord* marker = Frame_New(engine, FRAME_DRAIN, nullptr, &engine->input, &error);
  if (!marker) return error;
  engine->head->Receive(marker);
  // The wait happens here: Receive may return while workers still hold the marker.
  engine->head->EndFlush();
  return KVPROC_OK;
}

}  // namespace

int32_t Kvproc_GetDefaults(EngineBufferCounts* counts) {
  if (!counts) return KVPROC_E_HANDLE;
  counts->inputMin = counts->inputWanted = counts->outputMin = counts->outputWanted = 2;
  return KVPROC_OK;
}

KvprocEngine* Kvproc_Create(const EngineCallbacks* callbacks, const EngineOptions* options) {
  if (!callbacks) return nullptr;
  // Kvproc_Destroy also cleans up after each failure below, so whatever it tests must stay null
  // until it has been set up.
  KvprocEngine* engine = new (std::nothrow) KvprocEngine();
  if (!engine) return nullptr;
  engine->callbacks = *callbacks;
  // Without options, threaded is -1, which counts as true in the tests below.
  engine->reservedOption = options ? options->reserved : -1;
  engine->threaded = options ? options->threaded : -1;
  engine->syncFirstStage = options ? options->syncFirstStage : 0;
  engine->stageFlags = options ? options->stageFlags : 0;

  engine->freeQueue = BlockingQueue_Create(kEngineFrameCount);
  if (!engine->freeQueue) {
    Kvproc_Destroy(engine);
    return nullptr;
  }
  for (FrameRecord& frame : engine->frames) {
    if (engine->threaded) {
      if (ka::pthread_mutex_init(&frame.mutex, nullptr) != 0) {
        Kvproc_Destroy(engine);
        return nullptr;
      }
      // Set only after the mutex exists: Kvproc_Destroy destroys just the mutexes whose pointer is
      // set, and without threading the pointer stays null.
      frame.mutexPtr = &frame.mutex;
    }
    frame.engine = engine;
    BlockingQueue_Push(engine->freeQueue, &frame);
  }
  if (engine->threaded) {
    if (ka::pthread_mutex_init(&engine->pool.mutex, nullptr) != 0) {
      Kvproc_Destroy(engine);
      return nullptr;
    }
    engine->pool.mutexPtr = &engine->pool.mutex;
  }
  if (engine->threaded) engine->workPool = ka::WorkPool_CreateDefault();
  engine->head = Kvproc_BuildChain(engine);
  if (!engine->head) {
    Kvproc_Destroy(engine);
    return nullptr;
  }
  // Workers hand frames to each other through waits; a coarse system timer
  // would make every hand-over slower.
  if (engine->threaded && timeBeginPeriod(1) == TIMERR_NOERROR) engine->timerPeriod = 1;
  return engine;
}

int32_t Kvproc_SetOutput(KvprocEngine* engine, const VideoFormat* output,
                         const ProcessingConfig* config) {
  if (!engine) return KVPROC_E_HANDLE;
  if (engine->head) engine->head->Reset();
  Kvproc_PoolReleaseAll(engine);
  // Raised although the input format itself stays, so that whatever was derived under the old
  // generation counts as outdated.
  engine->input.generation++;
  Engine_ClearErrors(engine);
  engine->config = ProcessingConfig();
  if (config) engine->config = *config;

  if (output) {
    const int32_t valid = Kvproc_ValidateFormat(output);
    // A rejected format keeps the previous output, but the reset has happened and the new
    // configuration is already in place.
    if (valid != KVPROC_OK) return valid;
    engine->output.format = *output;
    engine->output.generation++;
    // The sample size keeps the dimensions as given, while the format the engine works with is
    // rounded down to even ones: 1921x1081 gives 1920x1080.
    engine->sampleWidth = output->width;
    engine->sampleHeight = output->height;
    engine->output.format.width &= ~1;
    engine->output.format.height &= ~1;
    engine->outputSet = 1;
  }
  if (engine->config.borderOn) {
    uint8_t yuv[3];
    const int32_t code = BorderColour_ToYuv(engine->config.borderColor, yuv);
    if (code != KVPROC_OK) return code;
    engine->borderY = yuv[0];
    engine->borderU = yuv[1];
    engine->borderV = yuv[2];
  }
  return KVPROC_OK;
}

int32_t Kvproc_SetInputFormat(KvprocEngine* engine, const VideoFormat* input) {
  if (!engine) return KVPROC_E_HANDLE;
  if (!input) return KVPROC_E_INVALID;
  if (engine->inputSet) {
    // Frames still in the chain belong to the old format, so they must leave before engine->input
    // is overwritten. A failed drain returns with the old format still in force.
    const int32_t drained = DrainChain(engine);
    if (drained != KVPROC_OK) return drained;
    // Cleared before validation: if the new format is rejected, Kvproc_Receive answers
    // KVPROC_E_NOT_READY until a valid one arrives.
    engine->inputSet = 0;
  }
  const int32_t valid = Kvproc_ValidateFormat(input);
  if (valid != KVPROC_OK) return valid;
  FormatRules_SettleInput(&engine->input.format, *input, engine->palette, kEnginePaletteCapacity);
  engine->input.generation++;
  engine->inputSet = 1;
  return KVPROC_OK;
}

int32_t Kvproc_Receive(KvprocEngine* engine, const BufferDescriptor* input) {
  if (!engine) return KVPROC_E_HANDLE;
  // A sample without a picture would reach the converters with null planes.
  if (!input || !input->plane0) return KVPROC_E_INVALID;
  if (!engine->outputSet || !engine->inputSet) return KVPROC_E_NOT_READY;
  // Checked before a record is made, so on an error the sample still belongs to the caller.
  if (const int32_t pending = Kvproc_GetError(engine)) return pending;
  int32_t error = 0;
  FrameRecord* frame =
      Frame_NewExternal(engine, FRAME_INPUT_SAMPLE, input, &engine->input, &error);
  if (!frame) return error;
  // The head's result is not returned: the engine has taken the sample by now, and a nonzero code
  // would tell the caller that it had not.
  engine->head->Receive(frame);
  return KVPROC_OK;
}

int32_t Kvproc_GetError(KvprocEngine* engine) {
  if (!engine) return KVPROC_E_HANDLE;
  // Reading does not clear the error, so every Kvproc_Receive keeps failing until a reset or
  // Kvproc_SetOutput clears it.
  if (const int32_t pending = engine->deliveryError.load()) return pending;
  return engine->stageError.load();
}

int32_t Kvproc_PushMarker(KvprocEngine* engine, void* data, const int64_t* time) {
  if (!engine) return KVPROC_E_HANDLE;
  int32_t error = 0;
  FrameRecord* marker =
      Frame_New(engine, FRAME_END_OF_STREAM, nullptr, &engine->input, &error);
  if (!marker) {
    // The marker cannot travel through the chain, so its completion is reported from here, with a
    // null time, after the chain has been emptied.
    ResetChainAndPool(engine);
    const EngineCallbacks& cb = engine->callbacks;
    if (cb.markerDone) cb.markerDone(cb.user, data, nullptr);
    // Must follow the reset, which would otherwise wipe the error just recorded.
    Stage_Fail(engine, error, L"The engine", nullptr,
               L"no frame record for the end-of-stream marker");
    return error;
  }
  // The caller's pointer rides in the sample field of the descriptor.
  marker->desc.sample = data;
  if (time) {
    marker->desc.startTime = *time;
    marker->desc.flags |= BUFFER_START_VALID;
  }
  return engine->head->Receive(marker);
}

void Kvproc_BeginFlush(KvprocEngine* engine) {
  if (engine && engine->head) engine->head->BeginFlush();
}

void Kvproc_EndFlush(KvprocEngine* engine) {
  if (engine && engine->head) engine->head->EndFlush();
}

void Kvproc_Reset(KvprocEngine* engine) {
  if (engine) ResetChainAndPool(engine);
}

void Kvproc_Drain(KvprocEngine* engine) {
  if (!engine) return;
  const int32_t error = DrainChain(engine);
  if (error != KVPROC_OK) {
    ResetChainAndPool(engine);
    // There is no return value, so the failure is stored for the next Kvproc_Receive, again after
    // the reset that clears errors.
    Stage_Fail(engine, error, L"The engine", nullptr, L"no frame record for the drain marker");
  }
}

void Kvproc_Destroy(KvprocEngine* engine) {
  if (!engine) return;
  if (engine->head) {
    // Reset comes before Release so that the stages return their frames while the pool, the free
    // queue and the mutexes still exist.
    engine->head->Reset();
    engine->head->Release();
    engine->head = nullptr;
  }
  Kvproc_PoolReleaseAll(engine);
  // After the chain: its stages split their last frames on it.
  ka::WorkPool_Destroy(engine->workPool);
  for (FrameRecord& frame : engine->frames) {
    if (frame.mutexPtr) ka::pthread_mutex_destroy(frame.mutexPtr);
  }
  BlockingQueue_Destroy(engine->freeQueue);
  if (engine->pool.mutexPtr) ka::pthread_mutex_destroy(engine->pool.mutexPtr);
  if (engine->timerPeriod > 0) timeEndPeriod(engine->timerPeriod);
  delete engine;
}
