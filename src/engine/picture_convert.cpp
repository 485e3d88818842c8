#include "engine/picture_convert.h"

namespace {

int32_t LibraryCode(int32_t code) { return code >= 1 && code <= 16 ? code : 0; }

}  // namespace

PictureRef Picture_FromDesc(const BufferDescriptor& desc, const VideoFormat& format) {
  PictureRef p;
  p.pixelCode = format.pixelCode;
  p.planes[0] = desc.plane0;
  p.planes[1] = desc.plane1;
  p.planes[2] = desc.plane2;
  p.lumaPitch = desc.lumaPitch;
  p.chromaPitch = desc.chromaPitch;
  p.palette = format.palette;
  p.paletteCount = format.paletteCount;
  p.interlaced = desc.fieldMode == FIELD_TOP_FIRST || desc.fieldMode == FIELD_BOTTOM_FIRST;
  return p;
}

int32_t Picture_EnsureColor(KaColorContext** context) {
  if (!*context) *context = KaColor_Create(nullptr);
  return *context ? KVPROC_OK : KVPROC_E_MEMORY;
}

int32_t Picture_Convert(KaColorContext* context, const PictureRef& dst, const PictureRef& src,
                        int32_t width, int32_t height, int32_t fieldMask) {
  ColorConvertRecord rec = {};
  rec.dstCode = LibraryCode(dst.pixelCode);
  for (int i = 0; i < 3; ++i) rec.dstPlane[i] = dst.planes[i];
  rec.dstStride[0] = dst.lumaPitch;
  rec.dstStride[1] = rec.dstStride[2] = dst.chromaPitch;
  rec.dstPalette = const_cast<uint8_t*>(dst.palette);
  rec.dstPaletteCount = dst.paletteCount;
  rec.srcCode = LibraryCode(src.pixelCode);
  for (int i = 0; i < 3; ++i) rec.srcPlane[i] = src.planes[i];
  rec.srcStride[0] = src.lumaPitch;
  rec.srcStride[1] = rec.srcStride[2] = src.chromaPitch;
  rec.srcPalette = src.palette;
  rec.srcPaletteCount = src.paletteCount;
  rec.width = width;
  rec.height = height;
  rec.interlaced = src.interlaced;
  rec.matrixSelector = 0;  // the library's default coefficients
  rec.fieldMask = fieldMask;
  return KaColor_Convert(context, &rec) == KACOLOR_OK ? KVPROC_OK : KVPROC_E_PROCESS;
}
