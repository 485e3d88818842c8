// The stage wrappers and the chain that Kvproc_Create builds from them.
#pragma once

#include "engine/base/stage_object.h"

// Every wrapper: (engine, next) -> a new stage object holding a reference on
// next, or null.
typedef IKvproc_Filter* (*StageWrapper)(KvprocEngine* engine, IKvproc_Filter* next);

IKvproc_Filter* Kvproc_AddConvertStageSync(KvprocEngine* engine, IKvproc_Filter* next);
IKvproc_Filter* Kvproc_AddConvertStage(KvprocEngine* engine, IKvproc_Filter* next);
IKvproc_Filter* Kvproc_AddConvertToRGB32Stage(KvprocEngine* engine, IKvproc_Filter* next);
IKvproc_Filter* Kvproc_AddDeintStage(KvprocEngine* engine, IKvproc_Filter* next);
IKvproc_Filter* Kvproc_AddRotateStage(KvprocEngine* engine, IKvproc_Filter* next);
IKvproc_Filter* Kvproc_AddFrcStage(KvprocEngine* engine, IKvproc_Filter* next);
IKvproc_Filter* Kvproc_AddSuperResStage(KvprocEngine* engine, IKvproc_Filter* next);
IKvproc_Filter* Kvproc_AddOutputStage(KvprocEngine* engine, IKvproc_Filter* next);

// Worker threads for an ordinary stage of this engine: 1 when threaded.
inline int32_t Engine_StageThreads(const KvprocEngine* engine) { return engine->threaded ? 1 : 0; }

// Builds the chain tail first for the engine's options; the head, or null
// when a stage could not be made (nothing is left behind).
IKvproc_Filter* Kvproc_BuildChain(KvprocEngine* engine);
