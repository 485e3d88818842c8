// The moving test picture of the sample clips: a gradient background, a bar
// that sweeps across and diagonal stripes that scroll, so deinterlacing,
// scaling and frame-rate conversion all have something to show.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace kamedia {

enum class Layout { kYUY2, kUYVY, kYV12, kI420, kNV12, kRGB24, kRGB32 };

// Bytes of one tightly packed frame; 4:2:0 chroma has ceil(width / 2) x
// ceil(height / 2) samples.
size_t FrameBytes(Layout layout, int width, int height);
// FOURCC for the AVI stream format (0 for RGB) and bits per pixel.
uint32_t LayoutFourcc(Layout layout);
int LayoutBitCount(Layout layout);

// Draws frame `n`. Interlaced: the top field is sampled at time n and the
// bottom field half a frame later, as an interlaced camera records it. RGB
// frames are bottom-up, as in a DIB.
void DrawTestPicture(Layout layout, int width, int height, int n, bool interlaced,
                     std::vector<uint8_t>& out);

}  // namespace kamedia
