#include "engine/format_rules.h"

#include <cstdlib>
#include <cstring>

#include "records/format_limits.h"
#include "engine/kvproc.h"

int32_t Kvproc_ValidateFormat(const VideoFormat* format) {
  if (!format) return KVPROC_E_HANDLE;
  // The terms are unsigned here: a negative one reads as a huge number.
  if (!FormatSizeFits(uint32_t(format->width), uint32_t(format->height)) ||
      format->pixelCode == 0)
    return KVPROC_E_INVALID;
  // 0 in either term of the aspect stands for "stretch to fill".
  if (format->parX != 0 && format->parY != 0 &&
      !FormatAspectFits(uint32_t(format->parX), uint32_t(format->parY)))
    return KVPROC_E_INVALID;
  return KVPROC_OK;
}

void FormatRules_SettleInput(VideoFormat* dst, const VideoFormat& input, uint32_t* paletteStore,
                             int32_t paletteCapacity) {
  *dst = input;
  dst->palette = nullptr;
  dst->paletteCount = 0;
  if (input.palette) {
    uint32_t count = uint32_t(input.paletteCount);
    if (count > uint32_t(paletteCapacity)) count = uint32_t(paletteCapacity);
    std::memcpy(paletteStore, input.palette, count * 4);
    dst->palette = reinterpret_cast<const uint8_t*>(paletteStore);
    dst->paletteCount = int32_t(count);
  }
  // HD streams coded with 1088 lines carry 1080 lines of picture.
  if (dst->height == 1088 && (dst->width == 1920 || dst->width == 1440)) {
    dst->height = 1080;
    // 64 bits: the difference of two 32-bit terms times 100 overflows 32.
    const int64_t spread = 100 * std::llabs(int64_t(dst->parX) - int64_t(dst->parY));
    if (spread < 3 * int64_t(dst->parY)) {
      dst->parX = 1;
      dst->parY = 1;
    }
  }
  dst->width &= ~1;
  dst->height &= ~1;
}
