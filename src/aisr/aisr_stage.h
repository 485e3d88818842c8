// The AI super-resolution stage as the engine's chain sees it.
#pragma once

#include <cstdint>

#include "engine/base/stage_object.h"

void* AisrStage_Create(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext,
                       int32_t always);
void AisrStage_Destroy(void* handle);
// Consumes the frame's reference; a null frame is the flush.
int32_t AisrStage_Process(void* handle, FrameRecord* frame);

// The stage object at chain position 8, between the conversions to RGB32 and
// back; its own worker thread when the engine is threaded (or not given).
IKvproc_Filter* Kvproc_AddAisrStage(KvprocEngine* engine, IKvproc_Filter* next);
