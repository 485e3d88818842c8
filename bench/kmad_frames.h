// Interlaced 4:2:0 frames for the motion adaptive deinterlacer's benches.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <vector>

namespace kabench {

// `count` (at most 15) frames of a noise texture moving four pixels a frame,
// each field two pixels beside the other, so that every block has motion to
// search: the worst case for kmad's search. Luma, then a faint chroma
// pattern; w x h x 3 / 2 bytes each.
inline std::vector<std::vector<uint8_t>> MovingNoiseFrames(int w, int h, int count) {
  const size_t size = size_t(w) * h * 3 / 2;
  std::vector<std::vector<uint8_t>> frames(count, std::vector<uint8_t>(size));
  srand(1);
  std::vector<uint8_t> tex(size_t(w + 64) * h);
  for (uint8_t& v : tex) v = uint8_t(rand());
  for (int f = 0; f < count; ++f) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        frames[f][size_t(y) * w + x] = tex[size_t(y) * (w + 64) + x + 4 * f + 2 * (y & 1)];
    for (size_t i = size_t(w) * h; i < size; ++i) frames[f][i] = uint8_t(128 + (i + f) % 7);
  }
  return frames;
}

}  // namespace kabench
