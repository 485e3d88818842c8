// The settings record of the IKaVideoProc interface. Its layout is part of the
// interface: 112 bytes, natural alignment.
#pragma once

#include <cstddef>
#include <cstdint>

struct VideoProcSettings {
  int32_t quality;       // 0 normal, 1 low, 2 high
  int32_t colorSpace;    // 0 YV12, 1 NV12, 2 RGB32, 3 ARGB32
  int32_t matrix;        // 0 automatic, 1 BT.601, 2 BT.709
  int32_t fullRange;     // non-zero: samples 0-255
  int32_t resizeMethod;  // 0 automatic, 1 bilinear, 2 bicubic, 3 Lanczos, 4 super resolution
  int32_t placement;     // 0 standard, 1 stretch
  alignas(8) double zoom;  // 0.0 letterbox to 1.0 crop, standard placement only
  uint32_t width;        // 16 to 8192
  uint32_t height;       // 16 to 8192
  int32_t parX;          // output pixel aspect ratio, non-zero terms
  int32_t parY;
  int32_t borderOn;      // non-zero: borderColor is given
  uint32_t borderColor;  // 0xAARRGGBB
  int32_t frcMethod;     // 0 automatic, 1 nearest neighbour, 2 motion compensated, 3 high quality
  int32_t frameRateNum;  // non-zero
  int32_t frameRateDen;  // non-zero
  int32_t alignmentGap;  // keeps startTime on an 8-byte offset; zero when read
  alignas(8) int64_t startTime;  // 27 MHz ticks
  int32_t deintMethod;     // 0 automatic, 1 weave, 2 blend, 3 bob, 4 motion adaptive, 5 motion compensated
  int32_t frameStructure;  // 0 progressive, 1 top field first, 2 bottom field first
  int32_t rotation;        // 0 none, 1 90, 2 180, 3 270 degrees clockwise; written only
  int32_t hwa;
  int32_t aiModel;         // 0 none, 1 upconv7, 2 espcn
  int32_t luidLow;
  int32_t luidHigh;
  int32_t hwaEngine;
};

static_assert(sizeof(VideoProcSettings) == 112, "interface record size");
static_assert(offsetof(VideoProcSettings, zoom) == 24, "interface record layout");
static_assert(offsetof(VideoProcSettings, width) == 32, "interface record layout");
static_assert(offsetof(VideoProcSettings, borderColor) == 52, "interface record layout");
static_assert(offsetof(VideoProcSettings, startTime) == 72, "interface record layout");
static_assert(offsetof(VideoProcSettings, deintMethod) == 80, "interface record layout");
static_assert(offsetof(VideoProcSettings, hwaEngine) == 108, "interface record layout");
