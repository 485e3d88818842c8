// Small frame helpers shared by the stages that hold frames between calls.
#pragma once

#include "engine/base/frame_record.h"

inline bool Frame_IsDiscontinuous(const FrameRecord* frame) {
  return frame && (frame->desc.flags & BUFFER_DISCONTINUITY) != 0;
}

// Gives up a held frame: marks it dropped, releases it and clears the holder.
inline void Stage_DropFrame(FrameRecord** frame) {
  if (!*frame) return;
  Frame_SetDropped(*frame);
  Frame_Release(*frame);
  *frame = nullptr;
}
