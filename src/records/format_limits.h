// The picture sizes and pixel shapes the engine can process. The filter
// checks a configuration against the same limits when it is set, so that a
// configuration it takes is never refused later at the start of streaming.
#pragma once

#include <cstdint>

inline constexpr int64_t kFormatMinWidth = 30;
inline constexpr int64_t kFormatMinHeight = 20;
inline constexpr int64_t kFormatMaxSide = 8192;
// Neither term of a pixel aspect ratio may be more than five times the other.
inline constexpr int64_t kFormatMaxAspectSpread = 5;

inline bool FormatSizeFits(int64_t width, int64_t height) {
  return width >= kFormatMinWidth && width <= kFormatMaxSide && height >= kFormatMinHeight &&
         height <= kFormatMaxSide;
}

// Exact in integers: the limits 1:5 and 5:1 themselves fit.
inline bool FormatAspectFits(int64_t x, int64_t y) {
  return x > 0 && y > 0 && x <= kFormatMaxAspectSpread * y && y <= kFormatMaxAspectSpread * x;
}
