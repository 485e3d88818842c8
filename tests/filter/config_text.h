// Helpers for tests that build configuration texts.
#pragma once

#include <string>

inline std::string ConfigText(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><configuration>" + body +
         "</configuration>";
}

inline const std::string kSizeAndRate =
    "<resolution width=\"640\" height=\"480\" /><framerate num=\"25\" denom=\"1\" />";
