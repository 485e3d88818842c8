/*
 * Checks the conversions between picture and pixel aspect ratios, and the lookups that turn a
 * media subtype into a pixel code and an RGB bit count. Each test walks a table of inputs and
 * expected results. The two ratio directions have separate tables because they are not exact
 * inverses: both can snap to a standard ratio, and only the pixel ratio is limited in size.
 */
#include <gtest/gtest.h>

#include "records/kvproc_records.h"
#include "filter/ratio_conversion.h"
#include "filter/media_subtypes.h"

using kafilter::MEDIASUBTYPE_HDYC;
using kafilter::MEDIASUBTYPE_I420;

namespace {

TEST(AspectRatio, PictureToPixel) {
  // The exact result is px * h : py * w, reduced. 720 x 576 at 16:9 gives 9216:6480 = 64:45, for
  // which the table holds 16:11. A ratio that is halved is not reduced again, so 2048:2049 ends as
  // 128:128 and not 1:1.
  struct Case {
    uint32_t w, h, px, py, expectX, expectY;
  } cases[] = {
      {720, 576, 16, 9, 16, 11},    // standard definition row
      {720, 576, 32, 18, 16, 11},   // reduced before the table is searched
      {720, 480, 4, 3, 10, 11},
      {540, 480, 16, 9, 160, 99},
      {1920, 1080, 16, 9, 1, 1},    // 1080*16 == 1920*9
      {1366, 768, 16, 9, 128, 128}, // 2048:2049 halved below 256
      {640, 480, 4, 3, 1, 1},
      {704, 576, 4, 3, 12, 11},     // exact ratio, no table row
      {100, 1, 1, 1000, 1, 195},    // 1:100000: the first term halves to 0, then 1
  };
  for (const Case& c : cases) {
    uint32_t x = 0, y = 0;
    PictureToPixelAspect(c.w, c.h, c.px, c.py, &x, &y);
    EXPECT_EQ(x, c.expectX) << c.w << "x" << c.h << " " << c.px << ":" << c.py;
    EXPECT_EQ(y, c.expectY) << c.w << "x" << c.h << " " << c.px << ":" << c.py;
  }
}

TEST(AspectRatio, PixelToPicture) {
  // The first row is exactly 720 * 16 : 576 * 11 = 20:11, yet the standard 16:9 is returned.
  struct Case {
    uint32_t w, h, px, py, expectX, expectY;
  } cases[] = {
      {720, 576, 16, 11, 16, 9},
      {480, 480, 30, 22, 4, 3},      // 15:11 after reduction
      {640, 480, 1, 1, 4, 3},
      {1920, 1080, 1, 1, 16, 9},
      {1366, 768, 1, 1, 683, 384},   // not limited in size
      {640, 480, 0, 0, 0, 0},        // stretch terms stay 0
  };
  for (const Case& c : cases) {
    uint32_t x = 0, y = 0;
    PixelToPictureAspect(c.w, c.h, c.px, c.py, &x, &y);
    EXPECT_EQ(x, c.expectX) << c.w << "x" << c.h << " " << c.px << ":" << c.py;
    EXPECT_EQ(y, c.expectY) << c.w << "x" << c.h << " " << c.px << ":" << c.py;
  }
}

TEST(AspectRatio, ReduceRatioBelow256) {
  // Both terms are halved together, rounding down, while either is 256 or more, and a term of 0
  // becomes 1. So 2^40:3 takes 33 halvings to reach 128, and the 3, long since 0, is raised to 1.
  struct Case {
    uint64_t a, b, expectA, expectB;
  } cases[] = {
      {255, 255, 255, 255}, {256, 1, 128, 1}, {512, 256, 128, 64},
      {0, 5, 1, 5},         {300, 1, 150, 1}, {1ull << 40, 3, 128, 1},
  };
  for (const Case& c : cases) {
    uint64_t a = c.a, b = c.b;
    ReduceRatioBelow256(&a, &b);
    EXPECT_EQ(a, c.expectA) << c.a << ":" << c.b;
    EXPECT_EQ(b, c.expectB) << c.a << ":" << c.b;
  }
}

TEST(MediaSubtypes, FourccIdentifiersAndPixelCodes) {
  // The first letter of the code sits in the lowest byte of Data1: 0x49 is I.
  EXPECT_EQ(MEDIASUBTYPE_I420.Data1, 0x30323449u);
  EXPECT_EQ(MEDIASUBTYPE_HDYC.Data1, 0x43594448u);
  EXPECT_EQ(MEDIASUBTYPE_HDYC.Data3, MEDIASUBTYPE_YUY2.Data3);
  EXPECT_EQ(0, memcmp(MEDIASUBTYPE_I420.Data4, MEDIASUBTYPE_YUY2.Data4, 8));

  struct Case {
    const GUID* subtype;
    int code;
    // 0 stands for YUV here, and the loop derives the expected IsYuvPixelCode answer from it.
    int rgbBits;
  } cases[] = {
      {&MEDIASUBTYPE_NV12, PIXEL_NV12, 0},     {&MEDIASUBTYPE_YV12, PIXEL_YV12, 0},
      {&MEDIASUBTYPE_IYUV, PIXEL_IYUV, 0},     {&MEDIASUBTYPE_I420, PIXEL_I420, 0},
      {&MEDIASUBTYPE_YUY2, PIXEL_YUY2, 0},     {&MEDIASUBTYPE_UYVY, PIXEL_UYVY, 0},
      {&MEDIASUBTYPE_HDYC, PIXEL_HDYC, 0},     {&MEDIASUBTYPE_RGB555, PIXEL_RGB555, 16},
      {&MEDIASUBTYPE_RGB565, PIXEL_RGB565, 16}, {&MEDIASUBTYPE_RGB1, PIXEL_RGB1, 1},
      {&MEDIASUBTYPE_RGB4, PIXEL_RGB4, 4},     {&MEDIASUBTYPE_RGB8, PIXEL_RGB8, 8},
      {&MEDIASUBTYPE_RGB24, PIXEL_RGB24, 24},  {&MEDIASUBTYPE_RGB32, PIXEL_RGB32, 32},
      {&MEDIASUBTYPE_ARGB32, PIXEL_ARGB32, 32},
  };
  for (const Case& c : cases) {
    int code = -1;
    EXPECT_TRUE(LookupSubtypePixelCode(*c.subtype, &code));
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(GetRgbBitCount(*c.subtype), c.rgbBits) << c.code;
    EXPECT_EQ(IsYuvPixelCode(code), c.rgbBits == 0) << c.code;
  }
  int code = -1;
  EXPECT_FALSE(LookupSubtypePixelCode(MEDIASUBTYPE_AYUV, &code));
  // An unknown subtype gives 0 as well, so a bit count of 0 alone does not prove YUV.
  EXPECT_EQ(GetRgbBitCount(MEDIASUBTYPE_AYUV), 0);
}

}  // namespace
