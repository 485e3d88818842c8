// Pixel format codes shared by the filter, the engine and the colour library.
// They sit below all three, so the colour library needs nothing of the engine.
#pragma once

#include <stdint.h>

enum PixelCode : int32_t {
  PIXEL_YUY2 = 1,
  PIXEL_UYVY = 2,
  PIXEL_YV12 = 3,
  PIXEL_NV12 = 4,
  PIXEL_IYUV = 5,
  PIXEL_I420 = 6,
  PIXEL_RGB32 = 7,
  PIXEL_ARGB32 = 8,
  PIXEL_RGB24 = 9,
  PIXEL_RGB565 = 10,
  PIXEL_RGB1 = 11,
  PIXEL_RGB4 = 12,
  PIXEL_RGB8 = 13,
  PIXEL_HDYC = 14,
  PIXEL_GREY8 = 15,
  PIXEL_RGB555 = 16,
};
