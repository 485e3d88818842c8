/*
 * Renders a clip frame by frame into one reused buffer and passes each picture to the AVI writer,
 * which is told the frame size up front; the result hinges on the final Close, since that
 * completes the headers.
 */
#include "media/test_clip.h"

#include <vector>

#include "media/avi_writer.h"

namespace kamedia {

bool WriteTestClip(const std::string& path, Layout layout, int width, int height, int frames,
                   bool interlaced, uint32_t rate) {
  if (width <= 0 || height <= 0 || frames <= 0) return false;
  AviVideoFormat format;
  format.width = width;
  format.height = height;
  format.fourcc = LayoutFourcc(layout);
  format.bit_count = LayoutBitCount(layout);
  format.rate = rate;
  AviWriter avi;
  if (!avi.Open(path, format, uint32_t(FrameBytes(layout, width, height)))) return false;
  std::vector<uint8_t> frame;
  for (int n = 0; n < frames; ++n) {
    DrawTestPicture(layout, width, height, n, interlaced, frame);
    if (!avi.WriteFrame(frame.data(), uint32_t(frame.size()))) return false;
  }
  return avi.Close();
}

}  // namespace kamedia
