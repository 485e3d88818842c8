// Conversion stage: turns each picture frame into a pooled frame of one
// target pixel format. Markers and frames already in the target format pass
// unchanged, except through the always-converting head, which copies every
// picture so the upstream sample is released at once.
#pragma once

#include <cstdint>

#include "color/kacolor.h"
#include "engine/base/format_source.h"
#include "engine/base/stage_object.h"
#include "engine/picture_convert.h"

struct CvtStage {
  KvprocEngine* engine;
  StageDeliverFn deliver;
  void* deliverContext;
  GenerationFormat format;  // output format: the last input format with the target code
  FormatSourceKey source;  // what the copy was made from
  KaColorContext* color;
  int32_t always;
  // A threaded engine's stage converts each frame in bands of lines.
  PictureBands bands;
};

void* CvtStage_Create(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext,
                      int32_t always);
void CvtStage_Destroy(void* stage);
int32_t CvtStage_Process(CvtStage* stage, FrameRecord* frame, int32_t target);
int32_t CvtStage_ProcessToYV12(void* stage, FrameRecord* frame);
int32_t CvtStage_ProcessToRGB32(void* stage, FrameRecord* frame);
// 0, -5 (no colour context) or -3.
int32_t CvtStage_Convert(CvtStage* stage, const BufferDescriptor& srcDesc,
                         const VideoFormat& srcFormat, const BufferDescriptor& dstDesc,
                         const VideoFormat& dstFormat, int32_t fieldMask);
