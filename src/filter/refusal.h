// Reasons for refusing a configuration, written once for every rule that
// checks the same limit, so that the settings record and the text name a
// limit in the same words.
#pragma once

#include <cstdint>
#include <string>

#include "records/format_limits.h"

// Stores reason in *why when why is given; always false, for `return`.
inline bool Refuse(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return false;
}

inline std::string SizeOutsideLimits(int64_t width, int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " is outside " +
         std::to_string(kFormatMinWidth) + " x " + std::to_string(kFormatMinHeight) + " to " +
         std::to_string(kFormatMaxSide) + " x " + std::to_string(kFormatMaxSide);
}

inline std::string AspectOutsideLimits(int64_t x, int64_t y) {
  const std::string spread = std::to_string(kFormatMaxAspectSpread);
  return std::to_string(x) + ":" + std::to_string(y) + " is not a ratio of positive terms from 1:" +
         spread + " to " + spread + ":1";
}
