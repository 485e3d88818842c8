// The interpolator benches' picture content: noise under a 3x3 box blur,
// detailed enough for the motion search to lock on, without aliasing.
#pragma once
#include <stdint.h>
#include <stdlib.h>

#include <vector>

namespace kabench {

inline std::vector<uint8_t> BlurredNoise(int width, int height, unsigned seed) {
  std::vector<uint8_t> noise(size_t(width) * height), tex(noise.size());
  srand(seed);
  for (uint8_t& v : noise) v = uint8_t(rand());
  for (int y = 1; y < height - 1; ++y)
    for (int x = 1; x < width - 1; ++x) {
      int s = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) s += noise[size_t(y + dy) * width + x + dx];
      tex[size_t(y) * width + x] = uint8_t(s / 9);
    }
  return tex;
}

}  // namespace kabench
