// Paints the border colour around a target rectangle of a YV12 frame. The top
// band goes before the resampler writes the rectangle, the side and bottom
// bands after it, so the frame is written front to back once.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct Yv12Planes {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  ptrdiff_t lumaPitch;
  ptrdiff_t chromaPitch;
};

struct BorderRect {
  uint32_t x, y, width, height;  // the picture; even values inside the frame
};

struct BorderColour {
  uint8_t y, u, v;
};

void BorderFill_Top(const Yv12Planes& p, uint32_t frameWidth, const BorderRect& r, BorderColour c);
void BorderFill_SidesAndBottom(const Yv12Planes& p, uint32_t frameWidth, uint32_t frameHeight,
                               const BorderRect& r, BorderColour c);
