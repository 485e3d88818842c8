// The library's context and what the converters share about it.
#pragma once
#include <stdint.h>

#include "color/color_kernels.h"
#include "color/color_matrix.h"
#include "color/kacolor.h"
#include "records/pixel_code.h"

struct KaColorContext {
  KaColorDspTable dsp;        // chosen once at creation
  int32_t lastDstCode;
  int32_t lastSrcCode;
  int32_t lastWidth;          // size for which the two-step path was set up
  int32_t lastHeight;
  uint32_t lastSelector;      // selector word of the working coefficients; 0 after creation
  uint8_t* temp;              // YV12 picture between the two steps, or null
  int32_t tempCapacity;
  KaColorConverter converter; // direct converter, or the first of two steps
  KaColorConverter secondStep;
  uint32_t cpu;               // unmasked feature word
  ColorCoefficients coef;     // working coefficients
  alignas(8) uint8_t palette[256 * 4];  // per-call palette translation table
};

namespace kacolor {

// The PixelCode numbers are shared with the engine and the filter.
constexpr int32_t kMaxCode = PIXEL_RGB555;

// A row context zeroed, with the context's coefficients and palette table.
inline KaColorRowContext RowContextFor(KaColorContext* ctx) {
  KaColorRowContext rc = {};
  rc.coef = &ctx->coef;
  rc.palette = ctx->palette;
  return rc;
}

// True when the field mask leaves line `y` (top-down, or memory order where
// a converter says so) untouched.
inline bool LineKept(int32_t fieldMask, int y) {
  return (y & 1) ? (fieldMask & KACOLOR_KEEP_ODD_LINES) != 0
                 : (fieldMask & KACOLOR_KEEP_EVEN_LINES) != 0;
}

// The top line of a picture side that may be stored bottom-up, and the step
// from one top-down line to the next.
struct LineWalk {
  uint8_t* first;
  int32_t step;
};
inline LineWalk TopDown(const uint8_t* plane, int32_t stride, int32_t height, bool bottomUp) {
  uint8_t* p = const_cast<uint8_t*>(plane);
  if (!bottomUp) return {p, stride};
  return {p + static_cast<intptr_t>(height - 1) * stride, -stride};
}

}  // namespace kacolor

// Direct converters, by family.
#define KACOLOR_CONVERTER(name) void name(KaColorContext* ctx, const ColorConvertRecord* rec)
// From planar 4:2:0 to packed YUV and RGB.
KACOLOR_CONVERTER(KaColor_Cvt_YV12ToYUY2);
KACOLOR_CONVERTER(KaColor_Cvt_YV12ToUYVY);
KACOLOR_CONVERTER(KaColor_Cvt_YV12ToRGB32);
KACOLOR_CONVERTER(KaColor_Cvt_YV12ToARGB32);
KACOLOR_CONVERTER(KaColor_Cvt_YV12ToRGB24);
KACOLOR_CONVERTER(KaColor_Cvt_YV12ToRGB555);
KACOLOR_CONVERTER(KaColor_Cvt_YV12ToRGB565);
// Sample moves without matrix arithmetic.
KACOLOR_CONVERTER(KaColor_Cvt_YV12ToYV12);
KACOLOR_CONVERTER(KaColor_Cvt_YV12ToNV12);
KACOLOR_CONVERTER(KaColor_Cvt_NV12ToYV12);
KACOLOR_CONVERTER(KaColor_Cvt_NV12ToNV12);
KACOLOR_CONVERTER(KaColor_Cvt_YV12ToGrey8);
KACOLOR_CONVERTER(KaColor_Cvt_Grey8ToYV12);
KACOLOR_CONVERTER(KaColor_Cvt_YUY2ToYUY2);
KACOLOR_CONVERTER(KaColor_Cvt_YV12ToRGB1);
KACOLOR_CONVERTER(KaColor_Cvt_YV12ToRGB4);
KACOLOR_CONVERTER(KaColor_Cvt_YV12ToRGB8);
// To planar 4:2:0 and grey.
KACOLOR_CONVERTER(KaColor_Cvt_YUY2ToYV12);
KACOLOR_CONVERTER(KaColor_Cvt_UYVYToYV12);
KACOLOR_CONVERTER(KaColor_Cvt_RGB32ToYV12);
KACOLOR_CONVERTER(KaColor_Cvt_RGB24ToYV12);
KACOLOR_CONVERTER(KaColor_Cvt_RGB555ToYV12);
KACOLOR_CONVERTER(KaColor_Cvt_RGB565ToYV12);
KACOLOR_CONVERTER(KaColor_Cvt_RGB1ToYV12);
KACOLOR_CONVERTER(KaColor_Cvt_RGB4ToYV12);
KACOLOR_CONVERTER(KaColor_Cvt_RGB8ToYV12);
KACOLOR_CONVERTER(KaColor_Cvt_RGB32ToGrey8);
KACOLOR_CONVERTER(KaColor_Cvt_RGB24ToGrey8);
KACOLOR_CONVERTER(KaColor_Cvt_RGB555ToGrey8);
KACOLOR_CONVERTER(KaColor_Cvt_RGB565ToGrey8);
// Between RGB layouts, from palettes, and RGB to YUY2.
KACOLOR_CONVERTER(KaColor_Cvt_RGB32ToRGB32);
KACOLOR_CONVERTER(KaColor_Cvt_RGB24ToRGB24);
KACOLOR_CONVERTER(KaColor_Cvt_RGB565ToRGB565);
KACOLOR_CONVERTER(KaColor_Cvt_RGB32ToARGB32);
KACOLOR_CONVERTER(KaColor_Cvt_RGB32ToRGB24);
KACOLOR_CONVERTER(KaColor_Cvt_RGB24ToRGB32);
KACOLOR_CONVERTER(KaColor_Cvt_RGB24ToARGB32);
KACOLOR_CONVERTER(KaColor_Cvt_RGB1ToRGB32);
KACOLOR_CONVERTER(KaColor_Cvt_RGB4ToRGB32);
KACOLOR_CONVERTER(KaColor_Cvt_RGB8ToRGB32);
KACOLOR_CONVERTER(KaColor_Cvt_RGB1ToARGB32);
KACOLOR_CONVERTER(KaColor_Cvt_RGB4ToARGB32);
KACOLOR_CONVERTER(KaColor_Cvt_RGB8ToARGB32);
KACOLOR_CONVERTER(KaColor_Cvt_RGB1ToRGB24);
KACOLOR_CONVERTER(KaColor_Cvt_RGB4ToRGB24);
KACOLOR_CONVERTER(KaColor_Cvt_RGB8ToRGB24);
KACOLOR_CONVERTER(KaColor_Cvt_RGB1ToRGB1);
KACOLOR_CONVERTER(KaColor_Cvt_RGB4ToRGB4);
KACOLOR_CONVERTER(KaColor_Cvt_RGB8ToRGB8);
KACOLOR_CONVERTER(KaColor_Cvt_RGB32ToYUY2);
#undef KACOLOR_CONVERTER
