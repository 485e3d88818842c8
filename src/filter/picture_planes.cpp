#include "filter/picture_planes.h"

#include "filter/media_subtypes.h"
#include "filter/video_info.h"

namespace {

int64_t Even(int64_t v) { return v & ~int64_t(1); }

struct Planes {
  int64_t offset0 = 0, offset1 = -1, offset2 = -1;  // -1: plane not set
  int64_t lumaPitch = 0, chromaPitch = 0;
  uint64_t bytes = 0;  // buffer bytes the picture needs
};

// 4:2:0 geometry. Chroma planes are ceil(w / 2) x ceil(h / 2) samples, so
// that an odd last column or line has chroma of its own; NV12 has one plane
// of Cb, Cr pairs in their place. Tight rows, or padded ones: every plane's
// rows rounded up to 4 bytes and the luma plane an even number of rows long,
// the layout in which Wine's AVI splitter delivers pictures whose width is
// not a multiple of 4.
struct Geometry420 {
  int64_t lumaPitch, chromaPitch, lumaRows, chromaRows, chromaPlanes;
  uint64_t Bytes() const {
    return uint64_t(lumaPitch * lumaRows + chromaPlanes * chromaPitch * chromaRows);
  }
};

int64_t RoundUp4(int64_t v) { return (v + 3) & ~int64_t(3); }

Geometry420 Planar420(int64_t w, int64_t h, bool padded, bool interleaved = false) {
  const int64_t chromaRow = interleaved ? 2 * ((w + 1) / 2) : (w + 1) / 2;
  const int64_t planes = interleaved ? 1 : 2;
  if (!padded) return {w, chromaRow, h, (h + 1) / 2, planes};
  return {RoundUp4(w), RoundUp4(chromaRow), h + (h & 1), (h + 1) / 2, planes};
}

// U and V follow the luma in the order of the subtype.
void PlanarLayout(const Geometry420& g, bool vFirst, bool crop, int64_t cx, int64_t cy,
                  Planes* p) {
  const int64_t luma = g.lumaPitch * g.lumaRows;
  const int64_t second = luma + g.chromaPitch * g.chromaRows;
  p->lumaPitch = g.lumaPitch;
  p->chromaPitch = g.chromaPitch;
  p->offset1 = vFirst ? second : luma;  // U
  p->offset2 = vFirst ? luma : second;  // V
  p->bytes = g.Bytes();
  if (crop) {
    p->offset0 += g.lumaPitch * Even(cy) + Even(cx);
    int64_t chroma = Even(cx) / 2 + (Even(cy) / 2) * p->chromaPitch;
    p->offset1 += chroma;
    p->offset2 += chroma;
  }
}

// One line of Cb, Cr pairs serves two luma lines.
void Nv12Layout(const Geometry420& g, bool crop, int64_t cx, int64_t cy, Planes* p) {
  p->lumaPitch = g.lumaPitch;
  p->chromaPitch = g.chromaPitch;
  p->offset1 = g.lumaPitch * g.lumaRows;
  p->bytes = g.Bytes();
  if (crop) {
    p->offset0 += g.lumaPitch * Even(cy) + Even(cx);
    p->offset1 += (Even(cy) / 2) * g.chromaPitch + Even(cx);
  }
}

// Which rows an input sample holds, where tight and padded rows differ: a
// sample exactly the size of one layout holds that one; otherwise the type's
// image size names it; a sample too short for padded rows can only hold tight
// ones. A sample larger than both of which the type says nothing could hold
// either, and reading it one way or the other would show a picture of the
// wrong rows: false.
bool InputPlanar420(int64_t w, int64_t h, size_t bufferSize, uint32_t imageSize, bool interleaved,
                    Geometry420* g) {
  const Geometry420 padded = Planar420(w, h, true, interleaved);
  const Geometry420 tight = Planar420(w, h, false, interleaved);
  *g = tight;
  if (padded.Bytes() == tight.Bytes() || bufferSize == tight.Bytes()) return true;
  if (bufferSize == padded.Bytes() || imageSize == padded.Bytes()) {
    *g = padded;
    return true;
  }
  return imageSize == tight.Bytes() || bufferSize < padded.Bytes();
}

// The layout of a 4:2:0 picture in a sample: an input sample's as its size
// and type show, an output sample's always tight.
bool SampleGeometry420(int64_t w, int64_t h, bool isInput, size_t bufferSize, uint32_t imageSize,
                       bool interleaved, Geometry420* g) {
  if (isInput) return InputPlanar420(w, h, bufferSize, imageSize, interleaved, g);
  *g = Planar420(w, h, false, interleaved);
  return true;
}

}  // namespace

uint64_t Yuv420PictureBytes(int64_t width, int64_t height) {
  return Planar420(width, height, false).Bytes();
}

bool FillPicturePlanes(BufferDescriptor* desc, uint8_t* buffer, size_t bufferSize,
                       const AM_MEDIA_TYPE* type, bool isInput, int32_t cropX, int32_t cropY,
                       size_t* pictureBytes) {
  VideoInfoView view;
  int pixelCode = 0;
  if (!desc || !buffer || !ViewVideoInfo(type, &view) ||
      !LookupSubtypePixelCode(type->subtype, &pixelCode))
    return false;
  if (cropX < 0 || cropY < 0) return false;

  const int64_t w = view.bmi->biWidth;
  const int64_t signedHeight = view.bmi->biHeight;
  const int64_t h = signedHeight < 0 ? -signedHeight : signedHeight;
  const int rgbBits = GetRgbBitCount(type->subtype);
  if (!PictureSizeFits(w, h, rgbBits ? rgbBits : 16)) return false;
  const int64_t cx = isInput ? cropX : 0;
  const int64_t cy = isInput ? cropY : 0;

  Planes p;
  switch (pixelCode) {
    case PIXEL_NV12:
    case PIXEL_YV12:
    case PIXEL_IYUV:
    case PIXEL_I420: {
      const bool nv12 = pixelCode == PIXEL_NV12;
      Geometry420 g;
      if (!SampleGeometry420(w, h, isInput, bufferSize, view.bmi->biSizeImage, nv12, &g))
        return false;
      if (nv12) Nv12Layout(g, isInput, cx, cy, &p);
      else PlanarLayout(g, pixelCode == PIXEL_YV12, isInput, cx, cy, &p);
      break;
    }
    case PIXEL_YUY2:
    case PIXEL_UYVY:
    case PIXEL_HDYC:
      p.lumaPitch = 2 * w;
      p.bytes = uint64_t(2 * w * h);
      if (isInput) p.offset0 += 2 * w * cy + 2 * Even(cx);
      break;
    default: {
      if (!rgbBits) return false;
      const int64_t stride = (w * rgbBits + 31) / 32 * 4;
      p.bytes = uint64_t(stride * h);
      if (signedHeight > 0) {
        p.offset0 = (signedHeight - 1) * stride;
        p.lumaPitch = -stride;
      } else {
        p.lumaPitch = stride;
      }
      // Crop on whole bytes: 8 pixels per byte at 1 bit, 2 at 4 bits.
      int64_t x = cx;
      if (rgbBits == 1) x &= ~int64_t(7);
      if (rgbBits == 4) x = Even(x);
      p.offset0 += x * rgbBits / 8 + p.lumaPitch * cy;
      break;
    }
  }
  if (p.bytes > bufferSize) return false;
  // A crop beyond the picture would leave the buffer.
  if (p.offset0 < 0 || uint64_t(p.offset0) >= p.bytes) return false;

  desc->plane0 = buffer + p.offset0;
  if (p.offset1 >= 0) desc->plane1 = buffer + p.offset1;
  if (p.offset2 >= 0) desc->plane2 = buffer + p.offset2;
  desc->lumaPitch = static_cast<int32_t>(p.lumaPitch);
  if (p.chromaPitch) desc->chromaPitch = static_cast<int32_t>(p.chromaPitch);
  if (pictureBytes) *pictureBytes = static_cast<size_t>(p.bytes);
  return true;
}
