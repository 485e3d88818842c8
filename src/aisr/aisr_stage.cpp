/*
 * Adapts the AI processor to the engine's table of stage functions. The engine keeps the processor
 * as an opaque handle and passes it back with each call, where it is cast to its real type. Frames
 * and the flush share one entry point.
 */
#include "aisr/aisr_stage.h"

#include <new>

#include "aisr/AISRProc.h"
#include "aisr/error_line.h"
#include "engine/log/logger.h"

namespace {
void AisrStage_BeginFlush(void* handle) { static_cast<AISR::Proc*>(handle)->BeginFlush(); }

const StageDescriptor kAisrStage = {AisrStage_Create, AisrStage_Destroy, AisrStage_Process,
                                    AisrStage_BeginFlush, nullptr};
}

void* AisrStage_Create(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext,
                       int32_t) {
  if (!deliver) return nullptr;
  AISR::Proc* proc = new (std::nothrow) AISR::Proc(engine, deliver, deliverContext);
  if (!proc) {
    AISR::LogError("Create AISRProc failed, not enough memory.");
    return nullptr;
  }
  proc->ReadPerfSetting();
  return proc;
}

void AisrStage_Destroy(void* handle) {
  AISR::LogInfo(L"ai_superres_closing ...");
  if (!handle) return;
  // The null frame flushes the processor while it still exists; the delete that follows would
  // leave nothing to flush.
  AisrStage_Process(handle, nullptr);
  delete static_cast<AISR::Proc*>(handle);
}

// The engine gets 0 for every frame and flush, whatever became of it.
int32_t AisrStage_Process(void* handle, FrameRecord* frame) {
  static_cast<AISR::Proc*>(handle)->ProcessFrame(frame);
  return 0;
}

IKvproc_Filter* Kvproc_AddAisrStage(KvprocEngine* engine, IKvproc_Filter* next) {
  const int32_t threads = (!engine || engine->threaded) ? 1 : 0;
  return Kvproc_CreateStage(engine, &kAisrStage, next, threads, 0);
}
