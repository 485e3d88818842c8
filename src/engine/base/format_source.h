// What a stage's copy of a format was made from.
//
// Stages that make frames of their own keep a copy of the format those frames
// carry, refreshed when the incoming frames change. The generation word alone
// does not tell: within one generation a pass that scales only interlaced
// frames hands on frames of two sizes, so the size and pitch count too.
#pragma once

#include <cstdint>

#include "engine/base/engine_context.h"

struct FormatSourceKey {
  int32_t generation;
  int32_t width;
  int32_t height;
  int32_t lumaPitch;
};

// True, with the key brought up to date, when frame differs from what the key
// remembers. A zeroed key differs from every frame with a picture.
inline bool FormatSource_Changed(FormatSourceKey* key, const FrameRecord* frame) {
  const FormatSourceKey now = {Format_Generation(frame->format), frame->format->width,
                               frame->format->height, frame->desc.lumaPitch};
  if (now.generation == key->generation && now.width == key->width && now.height == key->height &&
      now.lumaPitch == key->lumaPitch)
    return false;
  *key = now;
  return true;
}
