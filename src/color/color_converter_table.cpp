// The pairs with a direct converter. Every other pair of codes 1..16 goes
// through a temporary YV12 picture (see KaColor_Convert).
#include "color/color_context.h"

using namespace kacolor;

namespace {

bool IsPlanar420(int32_t c) { return c == kYv12 || c == kIyuv || c == kI420; }
bool IsUyvyLike(int32_t c) { return c == kUyvy || c == kHdyc; }

KaColorConverter FromPlanar420(int32_t dst, int32_t src) {
  switch (dst) {
    case kYuy2: return KaColor_Cvt_YV12ToYUY2;
    case kUyvy: case kHdyc: return KaColor_Cvt_YV12ToUYVY;
    case kYv12: case kIyuv: case kI420: return KaColor_Cvt_YV12ToYV12;
    case kNv12: return KaColor_Cvt_YV12ToNV12;
    case kRgb32: return KaColor_Cvt_YV12ToRGB32;
    case kArgb32: return KaColor_Cvt_YV12ToARGB32;
    case kRgb24: return KaColor_Cvt_YV12ToRGB24;
    case kRgb565: return KaColor_Cvt_YV12ToRGB565;
    case kRgb555: return KaColor_Cvt_YV12ToRGB555;
    default: break;
  }
  if (src != kYv12) return nullptr;  // the remaining ones exist for YV12 alone
  switch (dst) {
    case kRgb1: return KaColor_Cvt_YV12ToRGB1;
    case kRgb4: return KaColor_Cvt_YV12ToRGB4;
    case kRgb8: return KaColor_Cvt_YV12ToRGB8;
    case kGrey8: return KaColor_Cvt_YV12ToGrey8;
    default: return nullptr;
  }
}

KaColorConverter FromRgb32(int32_t dst, int32_t src) {
  switch (dst) {
    case kYuy2: return KaColor_Cvt_RGB32ToYUY2;
    case kYv12: case kIyuv: case kI420: return KaColor_Cvt_RGB32ToYV12;
    case kRgb32: return src == kRgb32 ? KaColor_Cvt_RGB32ToRGB32 : KaColor_Cvt_RGB32ToARGB32;
    case kArgb32: return src == kArgb32 ? KaColor_Cvt_RGB32ToRGB32 : KaColor_Cvt_RGB32ToARGB32;
    case kRgb24: return KaColor_Cvt_RGB32ToRGB24;
    case kGrey8: return KaColor_Cvt_RGB32ToGrey8;
    default: return nullptr;
  }
}

struct PaletteConverters {
  KaColorConverter toYv12, toRgb32, toArgb32, toRgb24, copy;
};
const PaletteConverters kPal1 = {KaColor_Cvt_RGB1ToYV12, KaColor_Cvt_RGB1ToRGB32, KaColor_Cvt_RGB1ToARGB32,
                                 KaColor_Cvt_RGB1ToRGB24, KaColor_Cvt_RGB1ToRGB1};
const PaletteConverters kPal4 = {KaColor_Cvt_RGB4ToYV12, KaColor_Cvt_RGB4ToRGB32, KaColor_Cvt_RGB4ToARGB32,
                                 KaColor_Cvt_RGB4ToRGB24, KaColor_Cvt_RGB4ToRGB4};
const PaletteConverters kPal8 = {KaColor_Cvt_RGB8ToYV12, KaColor_Cvt_RGB8ToRGB32, KaColor_Cvt_RGB8ToARGB32,
                                 KaColor_Cvt_RGB8ToRGB24, KaColor_Cvt_RGB8ToRGB8};

KaColorConverter FromPalette(int32_t dst, int32_t src, const PaletteConverters& p) {
  if (dst == src) return p.copy;
  switch (dst) {
    case kYv12: return p.toYv12;
    case kRgb32: return p.toRgb32;
    case kArgb32: return p.toArgb32;
    case kRgb24: return p.toRgb24;
    default: return nullptr;
  }
}

}  // namespace

KaColorConverter KaColor_SelectConverter(int32_t dst, int32_t src) {
  if (dst < 1 || dst > kMaxCode) return nullptr;
  if (IsPlanar420(src)) return FromPlanar420(dst, src);
  switch (src) {
    case kYuy2:
      if (dst == kYuy2) return KaColor_Cvt_YUY2ToYUY2;
      return IsPlanar420(dst) ? KaColor_Cvt_YUY2ToYV12 : nullptr;
    case kUyvy: case kHdyc:
      if (IsUyvyLike(dst)) return KaColor_Cvt_YUY2ToYUY2;
      return IsPlanar420(dst) ? KaColor_Cvt_UYVYToYV12 : nullptr;
    case kNv12:
      if (dst == kNv12) return KaColor_Cvt_NV12ToNV12;
      return IsPlanar420(dst) ? KaColor_Cvt_NV12ToYV12 : nullptr;
    case kRgb32: case kArgb32:
      return FromRgb32(dst, src);
    case kRgb24:
      switch (dst) {
        case kYv12: case kIyuv: case kI420: return KaColor_Cvt_RGB24ToYV12;
        case kRgb32: return KaColor_Cvt_RGB24ToRGB32;
        case kArgb32: return KaColor_Cvt_RGB24ToARGB32;
        case kRgb24: return KaColor_Cvt_RGB24ToRGB24;
        case kGrey8: return KaColor_Cvt_RGB24ToGrey8;
        default: return nullptr;
      }
    case kRgb565:
      if (dst == kRgb565) return KaColor_Cvt_RGB565ToRGB565;
      if (dst == kGrey8) return KaColor_Cvt_RGB565ToGrey8;
      return IsPlanar420(dst) ? KaColor_Cvt_RGB565ToYV12 : nullptr;
    case kRgb555:
      if (dst == kRgb555) return KaColor_Cvt_RGB565ToRGB565;  // a 16-bit copy serves both
      if (dst == kGrey8) return KaColor_Cvt_RGB555ToGrey8;
      return IsPlanar420(dst) ? KaColor_Cvt_RGB555ToYV12 : nullptr;
    case kRgb1: return FromPalette(dst, src, kPal1);
    case kRgb4: return FromPalette(dst, src, kPal4);
    case kRgb8: return FromPalette(dst, src, kPal8);
    case kGrey8:
      return dst == kYv12 ? KaColor_Cvt_Grey8ToYV12 : nullptr;
    default:
      return nullptr;
  }
}
