// Super-resolution stage: doubles the width and height of YV12 frames with
// the multi-frame library when the output is more than one and a half times
// larger than the frame in either direction and the configuration asks for
// it. Each frame is built with help from its neighbours, so it leaves the
// stage two frames later, with its own times; an end or drain marker flushes
// the frames still waiting before it passes.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/base/format_source.h"
#include "engine/superres_library.h"
#include "engine/base/stage_object.h"

struct SuperResStage {
  KvprocEngine* engine;
  StageDeliverFn deliver;
  void* deliverContext;
  const SuperResLibrary* library;  // the table in force when the stage was made
  GenerationFormat format;   // format of the doubled frames
  FormatSourceKey source;    // what the copy was made from
  SuperRes2xContext* context;
  // Timing-only copies of the frames the library holds, newest last out.
  FrameRecord* newest;
  FrameRecord* middle;
  FrameRecord* oldest;
  int32_t librarySize[2];    // width, height of the context
  int32_t warned;            // a failed creation was logged
  // Set by begin-flush on the flushing thread: an upscale in progress gives
  // up, and no frame goes out until the reset.
  std::atomic<int32_t> flushing;
};

void* SuperResStage_Create(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext,
                     int32_t always);
void SuperResStage_Destroy(void* stage);
int32_t SuperResStage_Process(void* stage, FrameRecord* frame);
void SuperResStage_BeginFlush(void* stage);

// Whether a frame of w x h is doubled for an output of W x H.
inline bool SuperResStage_Doubles(int32_t w, int32_t h, int32_t W, int32_t H) {
  return W > (3 * w) / 2 || H > (3 * h) / 2;
}
