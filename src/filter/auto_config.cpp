/*
 * Turns a media type's video-info block into a configuration document. The bitmap header and
 * source rectangle settle the picture size, the average frame time becomes a rate fraction, and
 * only the version-2 header can give non-square pixels. The values start from defaults, so size
 * and rate are written even when no block is found.
 */
#include "filter/auto_config.h"

#include <climits>

#include "filter/ratio_conversion.h"
#include "filter/config_document.h"
#include "filter/video_info.h"

FrameRate FrameRateFromAvgTime(int64_t t) {
  if (t <= 0) return {25000, 1000};
  switch (t) {
    // The general rounding below would give 23976/1000 here, not the exact 24000/1001.
    case 417083: return {24000, 1001};
    case 333666:
    case 333667: return {30000, 1001};
    case 166833: return {60000, 1001};
    default: break;
  }
  // Rounds 10^10 / t to the nearest whole number: 400000 gives 25000. Times above 20000000000
  // round to 0 and are raised to 1; a time of 1 exceeds 32 bits and is capped.
  int64_t num = (t / 2 + 10000000000LL) / t;
  if (num < 1) num = 1;
  if (num > INT32_MAX) num = INT32_MAX;
  return {static_cast<int32_t>(num), 1000};
}

namespace {

// The source rectangle's extent when it is positive and smaller than the
// bitmap's, else the bitmap's.
int64_t PictureExtent(LONG low, LONG high, int64_t bitmapExtent) {
  // Widened before subtracting, so extreme edges cannot overflow. With a bitmap extent of 1088,
  // edges 0 and 1080 give 1080, while 0 and 0 give 1088.
  int64_t span = int64_t(high) - low;
  return (span >= 1 && span < bitmapExtent) ? span : bitmapExtent;
}

}  // namespace

void DefaultXMLFromMediaType(TiXmlDocument* doc, const AM_MEDIA_TYPE* type) {
  TiXmlElement* root = StartConfigDocument(doc);

  int64_t width = 0, height = 0;
  uint32_t parX = 1, parY = 1;
  FrameRate rate = {25000, 1000};
  VideoInfoView view;
  if (ViewVideoInfo(type, &view)) {
    int64_t bitmapHeight = view.bmi->biHeight;
    // A negative height marks a top-down bitmap.
    if (bitmapHeight < 0) bitmapHeight = -bitmapHeight;
    width = PictureExtent(view.rcSource->left, view.rcSource->right, view.bmi->biWidth);
    height = PictureExtent(view.rcSource->top, view.rcSource->bottom, bitmapHeight);
    if (view.vih2) {
      // A zero term falls back to the picture's own dimension, so two zeros describe square
      // pixels.
      uint32_t pictureX = view.vih2->dwPictAspectRatioX ? view.vih2->dwPictAspectRatioX
                                                        : uint32_t(width);
      uint32_t pictureY = view.vih2->dwPictAspectRatioY ? view.vih2->dwPictAspectRatioY
                                                        : uint32_t(height);
      PictureToPixelAspect(uint32_t(width), uint32_t(height), pictureX, pictureY, &parX, &parY);
    }
    rate = FrameRateFromAvgTime(view.avgTimePerFrame);
  }

  TiXmlElement* resolution = AddElement(root, "resolution");
  SetIntAttribute(resolution, "width", width);
  SetIntAttribute(resolution, "height", height);
  if (parX != parY) {
    TiXmlElement* aspect = AddElement(root, "pixelaspectratio");
    SetIntAttribute(aspect, "width", parX);
    SetIntAttribute(aspect, "height", parY);
  }
  TiXmlElement* framerate = AddElement(root, "framerate");
  SetIntAttribute(framerate, "num", rate.num);
  SetIntAttribute(framerate, "denom", rate.denom);
  // Without it the start of streaming would refuse the document, and a
  // filter nobody configured would deliver nothing.
  AddNoAisrElement(root);
}
