// Drawing primitives of the debug overlay on 8-bit planes, and the bounded
// text formatter.
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

#include "interp/runtime/overlay.h"

namespace {

// Paints text, lines and rectangles straight into 8-bit planes and formats the text to be drawn.
// Text goes character by character through the glyph routine, which looks up the built-in font and
// returns the width by which the pen advances; rectangle fills blacken the gaps between glyphs and
// lines. Glyphs and rectangles are clipped pixel by pixel, whereas a line relies on its caller to
// stay inside the plane. There is no shared mutable state, so different planes can be drawn at the
// same time.
int32_t Read32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

// A decoded view of the font; both pointers lead into the font's own bytes and own nothing.
struct FontHeader {
  int32_t image_width, image_height, cell_width, cell_height, first;
  const uint8_t* widths;
  const uint8_t* image;
};

FontHeader Header(const TweenerFontData& font) {
  const uint8_t* b = font.bytes;
  return {Read32(b + 2), Read32(b + 6), Read32(b + 10), Read32(b + 14), b[19], b + 20,
          b + kTweenerFontHeaderBytes};
}

// A negative x turns into a huge unsigned value (-1 into 4294967295), so one comparison covers
// both ends. W and H must not be negative themselves.
bool Inside(int32_t x, int32_t y, int32_t W, int32_t H) {
  return uint32_t(x) < uint32_t(W) && uint32_t(y) < uint32_t(H);
}

}  // namespace

int32_t TweenerDrawGlyph(uint8_t* plane, int32_t stride, int32_t W, int32_t H, int32_t x, int32_t y,
                         int8_t c, uint8_t colour) {
  const FontHeader f = Header(TweenerFont);
  const int32_t across = f.image_width / f.cell_width;
  const int32_t down = f.image_height / f.cell_height;
  const int32_t k = int32_t(c) - f.first;
  // Character codes from 128 up arrive as negative int8_t values and are turned away here, before
  // c indexes the width table.
  if (k < 0 || k > 255 || k >= across * down || c < 0) return 0;
  // Widths are indexed by the character code, the image by the cell number k. With 16 cells
  // across, for example, k = 35 is cell row 2, column 3.
  const int32_t width = f.widths[uint8_t(c)];
  const uint8_t* cell =
      f.image + (k / across) * f.cell_height * f.image_width + (k % across) * f.cell_width;
  for (int32_t r = 0; r < f.cell_height; ++r)
    for (int32_t i = 0; i < width; ++i)
      if (Inside(x + i, y + r, W, H))
        plane[ptrdiff_t(y + r) * stride + (x + i)] = cell[r * f.image_width + i] ? colour : 0;
  return width;
}

void TweenerDrawLine(uint8_t* p, int32_t stride, int32_t dx, int32_t dy, uint8_t value) {
  const ptrdiff_t sx = dx > 0 ? 1 : dx < 0 ? -1 : 0;
  const ptrdiff_t sy = dy > 0 ? stride : dy < 0 ? -ptrdiff_t(stride) : 0;
  const int32_t a = dx < 0 ? -dx : dx, b = dy < 0 ? -dy : dy;
  *p = value;
  // Every sample steps along the major axis; the error term adds the minor step.
  const bool x_major = a > b;
  const int32_t major = x_major ? a : b, minor = x_major ? b : a;
  const ptrdiff_t major_step = x_major ? sx : sy;
  // Starting at half the major length centres the minor steps. For dx = 4, dy = 1, e runs 2, 1, 0,
  // then -1, which becomes 3 with a diagonal step, then 2: the line ends at exactly (4, 1). With
  // both zero only the first pixel is set.
  int32_t e = major / 2;
  for (int32_t i = 0; i < major; ++i) {
    e -= minor;
    if (e < 0) {
      e += major;
      p += sx + sy;
    } else {
      p += major_step;
    }
    *p = value;
  }
}

void TweenerFillRect(uint8_t* plane, int32_t stride, int32_t W, int32_t H, int32_t x0, int32_t y0,
                     int32_t x1, int32_t y1, uint8_t value) {
  if (y1 <= y0 || x1 <= x0) return;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x)
      if (Inside(x, y, W, H)) plane[ptrdiff_t(y) * stride + x] = value;
}

void TweenerDrawText(uint8_t* plane, int32_t stride, int32_t W, int32_t H, int32_t x, int32_t y,
                     const char* text, uint8_t colour) {
  const int32_t ch = Header(TweenerFont).cell_height;
  int32_t px = x, py = y;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      // The strip reaches only as far as the pen got, so an empty line draws nothing and just
      // moves down.
      TweenerFillRect(plane, stride, W, H, x, py + ch, px, py + ch + 2, 0);
      px = x;
      py += ch + 2;
      continue;
    }
    const int32_t width = TweenerDrawGlyph(plane, stride, W, H, px, py, int8_t(*p), colour);
    if (width <= 0) return;
    TweenerFillRect(plane, stride, W, H, px + width, py, px + width + 1, py + ch, 0);
    px += width + 1;
  }
}

// A result equal to size already counts as too long, because the NUL needs a byte: a buffer of 8
// holds 7 characters.
int32_t TweenerFormatText(char* buffer, int32_t size, const char* format, ...) {
  if (!buffer || size <= 0) return -1;
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(buffer, size_t(size), format, args);
  va_end(args);
  // Either runtime's answer to a text that does not fit (a negative count,
  // or the count it would have needed) ends as -1 with a terminated prefix.
  if (n < 0 || n >= size) {
    buffer[size - 1] = '\0';
    return -1;
  }
  return n;
}
