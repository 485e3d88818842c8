// The pairs with a direct converter. Every other pair of codes 1..16 goes
// through a temporary YV12 picture (see KaColor_Convert).
#include "color/color_context.h"

using namespace kacolor;

namespace {

// Maps a destination and source pixel code to the function that converts between them, or to null
// when no single function does. KaColor_SelectConverter branches on the source and leaves the
// planar 4:2:0, 32-bit and palette sources to helpers that branch on the destination.
// KaColor_Convert asks for the real pair first and, on null, for source to YV12 and YV12 to
// destination. That fallback needs every accepted source to reach YV12 and YV12 to reach every
// destination code, so removing such an entry breaks indirect pairs too.
bool IsPlanar420(int32_t c) { return c == PIXEL_YV12 || c == PIXEL_IYUV || c == PIXEL_I420; }
bool IsUyvyLike(int32_t c) { return c == PIXEL_UYVY || c == PIXEL_HDYC; }

KaColorConverter FromPlanar420(int32_t dst, int32_t src) {
  switch (dst) {
    case PIXEL_YUY2: return KaColor_Cvt_YV12ToYUY2;
    case PIXEL_UYVY: case PIXEL_HDYC: return KaColor_Cvt_YV12ToUYVY;
    case PIXEL_YV12: case PIXEL_IYUV: case PIXEL_I420: return KaColor_Cvt_YV12ToYV12;
    case PIXEL_NV12: return KaColor_Cvt_YV12ToNV12;
    case PIXEL_RGB32: return KaColor_Cvt_YV12ToRGB32;
    case PIXEL_ARGB32: return KaColor_Cvt_YV12ToARGB32;
    case PIXEL_RGB24: return KaColor_Cvt_YV12ToRGB24;
    case PIXEL_RGB565: return KaColor_Cvt_YV12ToRGB565;
    case PIXEL_RGB555: return KaColor_Cvt_YV12ToRGB555;
    default: break;
  }
  // IYUV to RGB8, for example, gets null here and runs as IYUV to YV12, then YV12 to RGB8.
  if (src != PIXEL_YV12) return nullptr;  // the remaining ones exist for YV12 alone
  switch (dst) {
    case PIXEL_RGB1: return KaColor_Cvt_YV12ToRGB1;
    case PIXEL_RGB4: return KaColor_Cvt_YV12ToRGB4;
    case PIXEL_RGB8: return KaColor_Cvt_YV12ToRGB8;
    case PIXEL_GREY8: return KaColor_Cvt_YV12ToGrey8;
    default: return nullptr;
  }
}

// Destinations left out, such as NV12 or RGB565, return null and take the two-step path.
KaColorConverter FromRgb32(int32_t dst, int32_t src) {
  switch (dst) {
    case PIXEL_YUY2: return KaColor_Cvt_RGB32ToYUY2;
    case PIXEL_YV12: case PIXEL_IYUV: case PIXEL_I420: return KaColor_Cvt_RGB32ToYV12;
    case PIXEL_RGB32:
      // Equal codes get the plain copy; a mixed pair gets the same converter in either direction,
      // so ARGB32 to RGB32 also ends in KaColor_Cvt_RGB32ToARGB32.
      return src == PIXEL_RGB32 ? KaColor_Cvt_RGB32ToRGB32 : KaColor_Cvt_RGB32ToARGB32;
    case PIXEL_ARGB32:
      return src == PIXEL_ARGB32 ? KaColor_Cvt_RGB32ToRGB32 : KaColor_Cvt_RGB32ToARGB32;
    case PIXEL_RGB24: return KaColor_Cvt_RGB32ToRGB24;
    case PIXEL_GREY8: return KaColor_Cvt_RGB32ToGrey8;
    default: return nullptr;
  }
}

struct PaletteConverters {
  // The members share one type and the tables below fill them by position, so a swapped pair would
  // compile and silently pick the wrong converter.
  KaColorConverter toYv12, toRgb32, toArgb32, toRgb24, copy;
};
const PaletteConverters kPal1 = {KaColor_Cvt_RGB1ToYV12, KaColor_Cvt_RGB1ToRGB32,
                                 KaColor_Cvt_RGB1ToARGB32, KaColor_Cvt_RGB1ToRGB24,
                                 KaColor_Cvt_RGB1ToRGB1};
const PaletteConverters kPal4 = {KaColor_Cvt_RGB4ToYV12, KaColor_Cvt_RGB4ToRGB32,
                                 KaColor_Cvt_RGB4ToARGB32, KaColor_Cvt_RGB4ToRGB24,
                                 KaColor_Cvt_RGB4ToRGB4};
const PaletteConverters kPal8 = {KaColor_Cvt_RGB8ToYV12, KaColor_Cvt_RGB8ToRGB32,
                                 KaColor_Cvt_RGB8ToARGB32, KaColor_Cvt_RGB8ToRGB24,
                                 KaColor_Cvt_RGB8ToRGB8};

KaColorConverter FromPalette(int32_t dst, int32_t src, const PaletteConverters& p) {
  // Tested first because the switch has no palette destinations; RGB4 to RGB8 therefore returns
  // null and goes through YV12.
  if (dst == src) return p.copy;
  switch (dst) {
    // Only YV12 is direct here, unlike the RGB sources: RGB8 to IYUV takes two steps.
    case PIXEL_YV12: return p.toYv12;
    case PIXEL_RGB32: return p.toRgb32;
    case PIXEL_ARGB32: return p.toArgb32;
    case PIXEL_RGB24: return p.toRgb24;
    default: return nullptr;
  }
}

}  // namespace

KaColorConverter KaColor_SelectConverter(int32_t dst, int32_t src) {
  // A source outside the known codes needs no such test, since it falls to the default case below.
  if (dst < 1 || dst > kMaxCode) return nullptr;
  if (IsPlanar420(src)) return FromPlanar420(dst, src);
  switch (src) {
    case PIXEL_YUY2:
      if (dst == PIXEL_YUY2) return KaColor_Cvt_YUY2ToYUY2;
      return IsPlanar420(dst) ? KaColor_Cvt_YUY2ToYV12 : nullptr;
    case PIXEL_UYVY: case PIXEL_HDYC:
      // Both sides share one byte order at two bytes a pixel, so the YUY2 copy serves; UYVY to
      // YUY2 differs in order and returns null.
      if (IsUyvyLike(dst)) return KaColor_Cvt_YUY2ToYUY2;
      return IsPlanar420(dst) ? KaColor_Cvt_UYVYToYV12 : nullptr;
    case PIXEL_NV12:
      if (dst == PIXEL_NV12) return KaColor_Cvt_NV12ToNV12;
      return IsPlanar420(dst) ? KaColor_Cvt_NV12ToYV12 : nullptr;
    case PIXEL_RGB32: case PIXEL_ARGB32:
      return FromRgb32(dst, src);
    case PIXEL_RGB24:
      switch (dst) {
        case PIXEL_YV12: case PIXEL_IYUV: case PIXEL_I420: return KaColor_Cvt_RGB24ToYV12;
        case PIXEL_RGB32: return KaColor_Cvt_RGB24ToRGB32;
        case PIXEL_ARGB32: return KaColor_Cvt_RGB24ToARGB32;
        case PIXEL_RGB24: return KaColor_Cvt_RGB24ToRGB24;
        case PIXEL_GREY8: return KaColor_Cvt_RGB24ToGrey8;
        default: return nullptr;
      }
    case PIXEL_RGB565:
      if (dst == PIXEL_RGB565) return KaColor_Cvt_RGB565ToRGB565;
      if (dst == PIXEL_GREY8) return KaColor_Cvt_RGB565ToGrey8;
      return IsPlanar420(dst) ? KaColor_Cvt_RGB565ToYV12 : nullptr;
    case PIXEL_RGB555:
      if (dst == PIXEL_RGB555) return KaColor_Cvt_RGB565ToRGB565;  // a 16-bit copy serves both
      if (dst == PIXEL_GREY8) return KaColor_Cvt_RGB555ToGrey8;
      return IsPlanar420(dst) ? KaColor_Cvt_RGB555ToYV12 : nullptr;
    case PIXEL_RGB1: return FromPalette(dst, src, kPal1);
    case PIXEL_RGB4: return FromPalette(dst, src, kPal4);
    case PIXEL_RGB8: return FromPalette(dst, src, kPal8);
    case PIXEL_GREY8:
      // Even grey to grey has no direct entry and passes through the temporary picture.
      return dst == PIXEL_YV12 ? KaColor_Cvt_Grey8ToYV12 : nullptr;
    default:
      return nullptr;
  }
}
