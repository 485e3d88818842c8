// The last column and line of an odd-sized output sample. The engine works
// on the even picture inside it; the sample's type and length cover the
// whole odd size, so the bytes outside the even picture repeat its edge.
#include <cstddef>
#include <cstring>

#include "engine/output_stage.h"

namespace {

// Units of `unit` bytes: columns [written, full) of each written line repeat
// the line's last unit, then lines [written, full) repeat a written line:
// the one above, or for interlaced output the one two above, of the same
// field.
void ExtendPlane(uint8_t* base, ptrdiff_t pitch, int32_t unit, int32_t writtenW,
                 int32_t writtenH, int32_t fullW, int32_t fullH, bool interlaced) {
  if (!base || writtenW <= 0 || writtenH <= 0) return;
  for (int32_t y = 0; y < writtenH; ++y) {
    uint8_t* line = base + pitch * y;
    for (int32_t x = writtenW; x < fullW; ++x)
      std::memcpy(line + ptrdiff_t(unit) * x, line + ptrdiff_t(unit) * (writtenW - 1), unit);
  }
  for (int32_t y = writtenH; y < fullH; ++y) {
    const int32_t from = interlaced && y >= 2 ? y - 2 : y - 1;
    std::memcpy(base + pitch * y, base + pitch * from, size_t(unit) * fullW);
  }
}

}  // namespace

void OutStage_ExtendOddEdges(const BufferDescriptor& desc, const VideoFormat& format,
                             int32_t sampleWidth, int32_t sampleHeight) {
  const int32_t w = format.width, h = format.height;
  if ((sampleWidth <= w && sampleHeight <= h) || !desc.plane0) return;
  const int32_t W = sampleWidth > w ? sampleWidth : w, H = sampleHeight > h ? sampleHeight : h;
  const bool interlaced =
      format.fieldOrder == FIELD_TOP_FIRST || format.fieldOrder == FIELD_BOTTOM_FIRST;
  // Chroma of 4:2:0: the even picture wrote w / 2 x h / 2 samples, the
  // sample holds ceil(W / 2) x ceil(H / 2).
  const int32_t cw = w / 2, ch = h / 2, CW = (W + 1) / 2, CH = (H + 1) / 2;
  switch (format.pixelCode) {
    case PIXEL_YV12:
    case PIXEL_IYUV:
    case PIXEL_I420:
      ExtendPlane(desc.plane0, desc.lumaPitch, 1, w, h, W, H, interlaced);
      ExtendPlane(desc.plane1, desc.chromaPitch, 1, cw, ch, CW, CH, interlaced);
      ExtendPlane(desc.plane2, desc.chromaPitch, 1, cw, ch, CW, CH, interlaced);
      break;
    case PIXEL_NV12:
      ExtendPlane(desc.plane0, desc.lumaPitch, 1, w, h, W, H, interlaced);
      ExtendPlane(desc.plane1, desc.chromaPitch, 2, cw, ch, CW, CH, interlaced);
      break;
    case PIXEL_RGB32:
    case PIXEL_ARGB32:
      ExtendPlane(desc.plane0, desc.lumaPitch, 4, w, h, W, H, interlaced);
      break;
    default:
      break;
  }
}
