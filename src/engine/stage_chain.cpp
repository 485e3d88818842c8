#include "engine/stage_chain.h"

#include "aisr/aisr_stage.h"
#include "engine/scale_stage.h"

namespace {

// The head converts to the working format; the synchronous variant always
// converts, so the upstream sample is free before Kvproc_Receive returns.
IKvproc_Filter* AddHeadConversion(KvprocEngine* engine, IKvproc_Filter* next) {
  return engine->syncFirstStage ? Kvproc_AddConvertStageSync(engine, next)
                                : Kvproc_AddConvertStage(engine, next);
}

struct ChainPosition {
  StageWrapper add;
  int32_t stageFlags;  // ENGINE_STAGE_* bits that must be set; 0: always present
};

// The chain from the tail to the head. Positions, head first: 1 conversion to
// YV12, 2 pre-scaling, 3 deinterlacing, 4 down-scaling, 5 rotation, 6 frame-
// rate conversion, 7 conversion to RGB32, 8 AI super resolution, 9 conversion
// to YV12, 10 2x super resolution, 11 final scaling, 12 output. A stage joins
// the chain with its row at its position.
const ChainPosition kChainTailFirst[] = {
    {Kvproc_AddOutputStage, 0},                          // 12
    {Kvproc_AddScaleStageFinal, 0},                      // 11
    {Kvproc_AddSuperResStage, 0},                              // 10
    {Kvproc_AddConvertStage, ENGINE_STAGE_AISR},         // 9
    {Kvproc_AddAisrStage, ENGINE_STAGE_AISR},            // 8
    {Kvproc_AddConvertToRGB32Stage, ENGINE_STAGE_AISR},  // 7
    {Kvproc_AddFrcStage, 0},                             // 6
    {Kvproc_AddRotateStage, ENGINE_STAGE_ROTATION},      // 5
    {Kvproc_AddScaleStageMid, 0},                        // 4
    {Kvproc_AddDeintStage, 0},                           // 3
    {Kvproc_AddScaleStagePre, 0},                        // 2
    {AddHeadConversion, 0},                              // 1
};

}  // namespace

IKvproc_Filter* Kvproc_BuildChain(KvprocEngine* engine) {
  IKvproc_Filter* head = nullptr;
  for (const ChainPosition& position : kChainTailFirst) {
    if ((engine->stageFlags & position.stageFlags) != position.stageFlags) continue;
    IKvproc_Filter* stage = position.add(engine, head);
    if (head) head->Release();  // the new stage holds its own reference
    if (!stage) return nullptr;  // releasing the old head took the rest with it
    head = stage;
  }
  return head;
}
