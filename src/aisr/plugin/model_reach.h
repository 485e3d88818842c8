// How far each model's network looks: an enlarged pixel depends on input
// pixels at most this many away from the one it enlarges, in either
// direction. The AI stage gives every tile at least this much of the picture
// around it, so that tiles join without seams; a plug-in's network must not
// look further.
#pragma once

#include <cstdint>

// "upconv7": six 3x3 convolutions (one pixel each), then a 4x4 transposed
// convolution of stride 2 (one more): the 7 pixels of edge padding it needs.
constexpr uint32_t kUpconv7Reach = 7;
// "espcn": a 5x5 and two 3x3 convolutions.
constexpr uint32_t kEspcnReach = 4;
