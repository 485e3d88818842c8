// The last field of an interlaced stream that no later frame pairs: its
// lines also stand in for the other field's, so that it still makes a frame.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "engine/output_stage.h"

namespace {

// Every line of the missing parity becomes a copy of its neighbour of the
// written field (below it for the top lines, or above for a last top line
// that has none below). Lines of 4:2:0 chroma belong to fields by their own
// parity, as the conversion writes them.
void RepeatPlaneField(uint8_t* base, int32_t pitch, int32_t lines, int32_t writtenParity) {
  if (!base || lines < 2) return;
  const size_t bytes = size_t(std::abs(pitch));
  for (int32_t y = 1 - writtenParity; y < lines; y += 2) {
    const int32_t from = (y ^ 1) < lines ? (y ^ 1) : y - 1;
    std::memcpy(base + ptrdiff_t(pitch) * y, base + ptrdiff_t(pitch) * from, bytes);
  }
}

}  // namespace

void OutStage_RepeatField(const BufferDescriptor& desc, const VideoFormat& format,
                          int32_t writtenParity) {
  const int32_t h = format.height;
  RepeatPlaneField(desc.plane0, desc.lumaPitch, h, writtenParity);
  switch (format.pixelCode) {
    case PIXEL_YV12:
    case PIXEL_IYUV:
    case PIXEL_I420:
      RepeatPlaneField(desc.plane2, desc.chromaPitch, h / 2, writtenParity);
      [[fallthrough]];
    case PIXEL_NV12:
      RepeatPlaneField(desc.plane1, desc.chromaPitch, h / 2, writtenParity);
      break;
    default:
      break;
  }
}
