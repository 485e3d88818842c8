/*
 * Paints the bars around a picture in a planar frame, working in units of one chroma row and the
 * two luma rows that share it. The top call and the later call for sides and bottom split the rows
 * between them, so together they cover what lies outside the rectangle.
 */
#include "engine/scale/border_fill.h"

#include <string.h>

namespace {

// One chroma row i and the two luma rows it covers, columns [x0, x0 + n).
void FillRowPair(const Yv12Planes& p, uint32_t i, uint32_t lumaX, uint32_t lumaCount,
                 uint32_t chromaX, uint32_t chromaCount, BorderColour c) {
  if (lumaCount) {
    memset(p.y + p.lumaPitch * ptrdiff_t(2 * i) + lumaX, c.y, lumaCount);
    memset(p.y + p.lumaPitch * ptrdiff_t(2 * i + 1) + lumaX, c.y, lumaCount);
  }
  if (chromaCount) {
    memset(p.u + p.chromaPitch * ptrdiff_t(i) + chromaX, c.u, chromaCount);
    memset(p.v + p.chromaPitch * ptrdiff_t(i) + chromaX, c.v, chromaCount);
  }
}

}  // namespace

void BorderFill_Top(const Yv12Planes& p, uint32_t W, const BorderRect& r, BorderColour c) {
  for (uint32_t i = 0; i < r.y / 2; ++i) FillRowPair(p, i, 0, W, 0, W / 2, c);
}

void BorderFill_SidesAndBottom(const Yv12Planes& p, uint32_t W, uint32_t H, const BorderRect& r,
                               BorderColour c) {
  const uint32_t right = r.x + r.width;
  // With W = 1920, x = 240 and width = 1440 the right bar starts at 1680 and is 240 wide, 120 in
  // chroma; a rectangle reaching the edge gives 0 instead of wrapping below zero.
  const uint32_t right_luma = W > right ? W - right : 0;
  for (uint32_t i = r.y / 2; i < (r.y + r.height) / 2 && i < H / 2; ++i) {
    FillRowPair(p, i, 0, r.x, 0, r.x / 2, c);
    FillRowPair(p, i, right, right_luma, right / 2, right_luma / 2, c);
  }
  for (uint32_t i = (r.y + r.height) / 2; i < H / 2; ++i) FillRowPair(p, i, 0, W, 0, W / 2, c);
}
