// Pictures for tests of our enlarger: seeded noise, and a picture enlarged
// into an output buffer that starts out full of a fill byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "upscale2x/upscale2x.h"

namespace upscale_pictures {

inline std::vector<uint8_t> Noise(uint32_t w, uint32_t h, uint32_t seed) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  for (uint8_t& b : p) {
    seed = seed * 1664525u + 1013904223u;
    b = uint8_t(seed >> 24);
  }
  return p;
}

inline std::vector<uint8_t> Enlarged(const std::vector<uint8_t>& in, uint32_t w, uint32_t h,
                                     Upscale2xKernel kernel, uint8_t fill = 0xCD) {
  std::vector<uint8_t> out(in.size() * 4, fill), scratch(Upscale2x_ScratchBytes(w, h));
  Upscale2x(in.data(), w, h, out.data(), scratch.data(), kernel);
  return out;
}

}  // namespace upscale_pictures
