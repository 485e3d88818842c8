// Uncompressed AVI clips of the moving test picture, as the graph runner,
// the graph tests and the benchmarks make them.
#pragma once

#include <string>

#include "media/test_picture.h"

namespace kamedia {

// Frames 0..frames-1 of DrawTestPicture at `rate` frames per second;
// interlaced frames hold two fields sampled half a frame apart. False when
// the file cannot be written or a size is not positive.
bool WriteTestClip(const std::string& path, Layout layout, int width, int height, int frames,
                   bool interlaced, uint32_t rate = 25);

}  // namespace kamedia
