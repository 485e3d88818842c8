// Rotation stage: turns and mirrors whole YV12 frames so that their
// orientation matches the output's rotation code (quarter turns clockwise,
// codes 4-7 mirrored left to right first).
#pragma once

#include <cstdint>

#include "engine/base/format_source.h"
#include "engine/base/stage_object.h"

struct RotStage {
  KvprocEngine* engine;
  StageDeliverFn deliver;
  void* deliverContext;
  GenerationFormat format;  // format of the rotated frames
  FormatSourceKey source;  // what the copy was made from
  int32_t steps;            // quarter turns to apply, 0..3
  int32_t mirror;           // +1, or -1 to mirror before turning
};

// The turn that brings a frame of code frameCode to code outputCode.
struct RotationTurn {
  int32_t steps;
  int32_t mirror;
};
RotationTurn Rotation_Turn(int32_t frameCode, int32_t outputCode);

void* RotStage_Create(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext,
                      int32_t always);
void RotStage_Destroy(void* stage);
int32_t RotStage_Process(void* stage, FrameRecord* frame);
// Moves every byte of the three planes of src into dst, whose format is src's
// turned by (mirror, steps).
void RotatePlanes(RotStage* stage, const BufferDescriptor& src, const VideoFormat& srcFormat,
                  const BufferDescriptor& dst, const VideoFormat& dstFormat, int32_t mirror,
                  int32_t steps);
