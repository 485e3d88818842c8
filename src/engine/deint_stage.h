// Deinterlacing stage: puts every frame on a clean time line, holds one frame
// back so the deinterlacing library sees the previous, current and next
// pictures, and turns each interlaced frame into one progressive frame, or two
// at double rate (one per field). Progressive frames, and every frame under
// weave, pass unchanged with the same one-frame delay.
#pragma once

#include <cstdint>

#include "deinterlace/kdeint.h"
#include "engine/base/format_source.h"
#include "engine/base/stage_object.h"

struct DeintStage {
  KvprocEngine* engine;
  StageDeliverFn deliver;
  void* deliverContext;
  GenerationFormat format;  // format of the frames made here: progressive
  FormatSourceKey source;  // what the copy was made from
  KdeintContext* library;   // made on demand for instanceKey
  FrameRecord* previous;    // handled last; the library's previous picture
  FrameRecord* current;     // held until its successor arrives
  int32_t instanceKey[4];   // width, height, FOURCC, library method id
  int64_t expected;         // start of the newest frame
  int64_t interval;         // last interval between successive starts
  int32_t started;          // 1 once a frame has seeded the time line
  int32_t counter;          // field counter, +2 per frame
  int32_t warned;           // a size the configured method refuses was logged
};

// Library method id for the configuration's deintMethod (weave never reaches it).
int32_t DeintStage_LibraryMethod(int32_t deintMethod);

void* DeintStage_Create(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext,
                        int32_t always);
void DeintStage_Destroy(void* stage);
int32_t DeintStage_Process(void* stage, FrameRecord* frame);
// Deinterlaces cur into outA (and outB at double rate). prev and next may be
// null. 0, -3 (no current picture or the library failed), -5 (no library
// instance).
int32_t DeintStage_Run(DeintStage* stage, int32_t frameNumber, const BufferDescriptor* prev,
                       const BufferDescriptor* cur, const BufferDescriptor* next,
                       const BufferDescriptor* outA, const BufferDescriptor* outB,
                       const VideoFormat* format);
