/*
 * Turns a DirectShow input type into the engine's picture description by narrowing.
 * BuildInputFormat checks the subtype, format block and bitmap size, starts from the full bitmap,
 * and lets the source rectangle and then the document's crop shrink the size and push the offsets.
 * Pixel aspect and colour matrix are settled between the two crops, so they follow the size the
 * source rectangle leaves. A palette is pointed to, not copied, so the result must not outlive the
 * type's format block.
 */
#include "filter/input_format.h"

#include <cstring>

#include "filter/ratio_conversion.h"
#include "filter/config_document.h"
#include "filter/media_subtypes.h"
#include "filter/video_info.h"

namespace {

// Fields of the colour information in dwControlFlags (DXVA_ExtendedFormat).
uint32_t TransferMatrixField(DWORD flags) { return (flags >> 15) & 7; }
uint32_t NominalRangeField(DWORD flags) { return (flags >> 12) & 7; }

// Bits per pixel used only to bound the picture's size.
int BoundingBitsPerPixel(const GUID& subtype, int pixelCode) {
  // RGB and palette depths come from the subtype. What then reaches the default are the planar
  // 4:2:0 codes: 8 bits of luma plus two quarter-size chroma planes make 12 per pixel.
  if (int bits = GetRgbBitCount(subtype)) return bits;
  switch (pixelCode) {
    case PIXEL_YUY2: case PIXEL_UYVY: case PIXEL_HDYC: return 16;
    default: return 12;
  }
}

// The source rectangle crops an axis only when it lies inside the picture
// and is narrower than it; anything else would move the planes outside the
// sample.
void ApplySourceAxis(LONG low, LONG high, int64_t extent, int32_t* size, int32_t* offset) {
  // Subtracted in 64 bits, as extreme LONG edges would overflow. Edges 240 and 1680 in a 1920 wide
  // bitmap give size 1440 and offset 240; an all-zero rectangle has span 0 and keeps the full
  // axis.
  int64_t span = int64_t(high) - low;
  if (low >= 0 && high <= extent && span > 0 && span < extent) {
    *size = static_cast<int32_t>(span);
    *offset = low;
  }
}

void ApplyColourInfo(const VIDEOINFOHEADER2& vih2, VideoFormat* out) {
  DWORD flags = vih2.dwControlFlags;
  // Without both flags the upper bits carry no colour information, and the matrix stays as the
  // caller set it: 2 for HDYC, 0 for the rest.
  if ((flags & AMCONTROL_USED) && (flags & AMCONTROL_COLORINFO_PRESENT)) {
    switch (TransferMatrixField(flags)) {
      case 2: out->matrix = 1; break;  // BT.601
      case 1: out->matrix = 2; break;  // BT.709
      // Any other matrix code lets the size decide: 720x576 gets 1, 1280x720 gets 2.
      default: out->matrix = (out->width >= 1280 || out->height >= 720) ? 2 : 1; break;
    }
    if (NominalRangeField(flags) == 1) out->fullRange = 1;
  }
}

// A crop with a negative edge, or one that leaves nothing, is ignored whole.
void ApplyDocumentCrop(const TiXmlDocument* doc, VideoFormat* out, int32_t* cropX,
                       int32_t* cropY) {
  const TiXmlElement* crop = doc ? FindConfigElement(*doc, "crop") : nullptr;
  if (!crop) return;
  int64_t left = ReadIntAttribute(crop, "left");
  int64_t top = ReadIntAttribute(crop, "top");
  int64_t right = ReadIntAttribute(crop, "right");
  int64_t bottom = ReadIntAttribute(crop, "bottom");
  if (left < 0 || top < 0 || right < 0 || bottom < 0) return;
  // Equality is refused too, since 960 + 960 would leave nothing of a 1920 wide picture. Both axes
  // are tested before either changes, so a bad pair on one axis also keeps the other uncropped.
  if (left + right >= out->width || top + bottom >= out->height) return;
  *cropX += static_cast<int32_t>(left);
  *cropY += static_cast<int32_t>(top);
  // The offsets add to those of the source rectangle: an offset of 240 and a left crop of 100 give
  // 340, while the width loses left and right together.
  out->width -= static_cast<int32_t>(left + right);
  out->height -= static_cast<int32_t>(top + bottom);
}

void ApplyPalette(const VideoInfoView& view, int bits, VideoFormat* out) {
  // More entries than the depth can index are never used.
  uint64_t limit = uint64_t(1) << bits;
  // A count of 0 stands for the full table of the depth: 2, 16 or 256 entries for 1, 4 or 8 bits.
  uint64_t entries = view.bmi->biClrUsed ? view.bmi->biClrUsed : limit;
  if (entries > limit) entries = limit;
  // An entry takes four bytes, so 256 of them need 1024. If the block is shorter, the count stays
  // 0 and the pointer null from the initial memset.
  if (entries * 4 > view.paletteRoom) return;
  out->paletteCount = static_cast<int32_t>(entries);
  out->palette = reinterpret_cast<const uint8_t*>(view.bmi) + view.bmi->biSize;
}

}  // namespace

HRESULT BuildInputFormat(VideoFormat* out, const AM_MEDIA_TYPE* type, const TiXmlDocument* doc,
                         int32_t* cropX, int32_t* cropY) {
  // The document is not tested here because it may be null; the picture then gets no document
  // crop.
  if (!out || !type || !cropX || !cropY) return E_POINTER;
  std::memset(out, 0, sizeof *out);
  *cropX = *cropY = 0;

  int pixelCode = 0;
  VideoInfoView view;
  if (!LookupSubtypePixelCode(type->subtype, &pixelCode) || !ViewVideoInfo(type, &view))
    return E_FAIL;

  int64_t bitmapWidth = view.bmi->biWidth;
  // Widened before the sign is turned, since negating the lowest LONG would overflow.
  int64_t bitmapHeight = view.bmi->biHeight < 0 ? -int64_t(view.bmi->biHeight)
                                                : int64_t(view.bmi->biHeight);
  // The bound is taken on the whole bitmap, before any crop, because that is what a sample holds.
  if (!PictureSizeFits(bitmapWidth, bitmapHeight, BoundingBitsPerPixel(type->subtype, pixelCode)))
    return E_FAIL;

  out->pixelCode = pixelCode;
  out->width = static_cast<int32_t>(bitmapWidth);
  out->height = static_cast<int32_t>(bitmapHeight);
  ApplySourceAxis(view.rcSource->left, view.rcSource->right, bitmapWidth, &out->width, cropX);
  ApplySourceAxis(view.rcSource->top, view.rcSource->bottom, bitmapHeight, &out->height, cropY);

  if (!view.vih2) {
    out->parX = out->parY = 1;
  } else {
    // A zero term is replaced by the picture's own size, so a header with both terms 0 describes
    // square pixels.
    uint32_t pictureX = view.vih2->dwPictAspectRatioX ? view.vih2->dwPictAspectRatioX
                                                      : uint32_t(out->width);
    uint32_t pictureY = view.vih2->dwPictAspectRatioY ? view.vih2->dwPictAspectRatioY
                                                      : uint32_t(out->height);
    uint32_t parX = 0, parY = 0;
    // Must run before the document crop: 4:3 over 720x576 would yield a different pixel shape once
    // the width had been cut.
    PictureToPixelAspect(out->width, out->height, pictureX, pictureY, &parX, &parY);
    out->parX = static_cast<int32_t>(parX);
    out->parY = static_cast<int32_t>(parY);
    if (IsYuvPixelCode(pixelCode)) {
      // Set ahead of ApplyColourInfo, so that a matrix given in the header replaces this default.
      if (pixelCode == PIXEL_HDYC) out->matrix = 2;
      ApplyColourInfo(*view.vih2, out);
    }
  }

  ApplyDocumentCrop(doc, out, cropX, cropY);

  if (pixelCode == PIXEL_RGB1 || pixelCode == PIXEL_RGB4 || pixelCode == PIXEL_RGB8)
    ApplyPalette(view, GetRgbBitCount(type->subtype), out);
  return S_OK;
}
