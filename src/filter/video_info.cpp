/*
 * Points a view straight into a media type's format block, so the view lasts only as long as that
 * block, and separately bounds picture sizes by arithmetic alone.
 */
#include "filter/video_info.h"

#include <uuids.h>

bool ViewVideoInfo(const AM_MEDIA_TYPE* type, VideoInfoView* view) {
  if (!type || !type->pbFormat) return false;
  size_t headerOffset = 0;
  if (IsEqualGUID(type->formattype, FORMAT_VideoInfo) &&
      type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
    view->vih2 = nullptr;
    view->rcSource = &vih->rcSource;
    view->bmi = &vih->bmiHeader;
    view->avgTimePerFrame = vih->AvgTimePerFrame;
    headerOffset = offsetof(VIDEOINFOHEADER, bmiHeader);
  } else if (IsEqualGUID(type->formattype, FORMAT_VideoInfo2) &&
             type->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    auto* vih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(type->pbFormat);
    view->vih2 = vih2;
    view->rcSource = &vih2->rcSource;
    view->bmi = &vih2->bmiHeader;
    view->avgTimePerFrame = vih2->AvgTimePerFrame;
    headerOffset = offsetof(VIDEOINFOHEADER2, bmiHeader);
  } else {
    return false;
  }
  // The sum is 64-bit, so a huge biSize cannot wrap past the check below. When that check fails
  // the view is already partly filled; use it only after true.
  uint64_t headerEnd = uint64_t(headerOffset) + view->bmi->biSize;
  if (view->bmi->biSize < sizeof(BITMAPINFOHEADER) || headerEnd > type->cbFormat) return false;
  view->paletteRoom = static_cast<size_t>(type->cbFormat - headerEnd);
  return true;
}

bool PictureSizeFits(int64_t width, int64_t height, int bitsPerPixel) {
  if (width <= 0 || height <= 0 || bitsPerPixel <= 0) return false;
  if (width > INT32_MAX || height > INT32_MAX) return false;
  uint64_t lineBytes = (uint64_t(width) * uint64_t(bitsPerPixel) + 31) / 32 * 4;
  // Lines are whole 32-bit words: 3 pixels of 24 bits take 12 bytes. Dividing the limit avoids a
  // product that could overflow 64 bits.
  return lineBytes <= kMaxPictureBytes / uint64_t(height);
}
