/*
 * Computes each picture from position and time alone, so frames can be drawn in any order and
 * repeat exactly. DrawTestPicture sizes the buffer through FrameBytes, takes limited-range YUV
 * from Sample and stores it in the byte order of the layout, converting for RGB. Sizes, bit counts
 * and drawing switch on the layout separately and have to agree.
 */
#include "test_picture.h"

#include <algorithm>

namespace kamedia {
namespace {

struct Yuv { uint8_t y, u, v; };

// t is in frames; the content moves 6 pixels a frame.
Yuv Sample(int x, int y, int width, double t) {
  const int shift = int(t * 6.0);
  int luma = 40 + (x * 120) / (width > 1 ? width : 1) + ((y >> 3) & 15);
  // The bar enters from beyond the left edge, leaves past the right one and wraps. For width 320
  // at t = 10, shift is 60 and bar_x is 120 % 384 - 32 = 88.
  const int bar_x = (shift * 2) % (width + 64) - 32;
  if (x >= bar_x && x < bar_x + 32) luma = 230;
  if (((x + y + shift) / 12) % 5 == 0) luma = std::min(235, luma + 60);
  Yuv p;
  p.y = uint8_t(std::clamp(luma, 16, 235));
  // The mask brings a negative difference into 0..63: x = 0 with shift 6 gives 58, so u is 154.
  // Chroma stays within 96..159.
  p.u = uint8_t(128 + ((x - shift) & 63) - 32);
  p.v = uint8_t(128 + ((y + shift) & 63) - 32);
  return p;
}

uint8_t Clamp(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

size_t FrameBytes(Layout layout, int w, int h) {
  switch (layout) {
    case Layout::kYUY2:
    case Layout::kUYVY: return size_t(w) * h * 2;
    case Layout::kYV12:
    case Layout::kI420:
    // Rounding up counts an odd edge: 5x3 takes 15 luma bytes plus two 3x2 chroma planes, 27 in
    // all.
    case Layout::kNV12: return size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2);
    case Layout::kRGB24: return size_t((w * 3 + 3) & ~3) * h;
    case Layout::kRGB32: return size_t(w) * h * 4;
  }
  return 0;
}

uint32_t LayoutFourcc(Layout layout) {
  auto cc = [](const char* s) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
  };
  switch (layout) {
    case Layout::kYUY2: return cc("YUY2");
    case Layout::kUYVY: return cc("UYVY");
    case Layout::kYV12: return cc("YV12");
    case Layout::kI420: return cc("I420");
    case Layout::kNV12: return cc("NV12");
    default: return 0;
  }
}

int LayoutBitCount(Layout layout) {
  switch (layout) {
    case Layout::kYUY2:
    case Layout::kUYVY: return 16;
    case Layout::kRGB24: return 24;
    case Layout::kRGB32: return 32;
    default: return 12;
  }
}

void DrawTestPicture(Layout layout, int w, int h, int n, bool interlaced, std::vector<uint8_t>& out) {
  out.assign(FrameBytes(layout, w, h), 0);
  auto at = [&](int x, int y) {
    // Half a frame adds 3 to shift, so odd rows run ahead of even ones.
    const double t = n + ((interlaced && (y & 1)) ? 0.5 : 0.0);
    return Sample(x, y, w, t);
  };
  uint8_t* d = out.data();
  switch (layout) {
    case Layout::kYUY2:
    case Layout::kUYVY: {
      const bool yuy2 = layout == Layout::kYUY2;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 2) {
          Yuv a = at(x, y), b = at(std::min(x + 1, w - 1), y);
          uint8_t* p = d + (size_t(y) * w + x) * 2;
          if (yuy2) { p[0] = a.y; p[1] = a.u; p[2] = b.y; p[3] = a.v; }
          else { p[0] = a.u; p[1] = a.y; p[2] = a.v; p[3] = b.y; }
        }
      break;
    }
    case Layout::kYV12:
    case Layout::kI420:
    case Layout::kNV12: {
      // An odd last column or line has chroma of its own.
      const int cw = (w + 1) / 2, ch = (h + 1) / 2;
      uint8_t* luma = d;
      uint8_t* second = d + size_t(w) * h;
      uint8_t* third = second + size_t(cw) * ch;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) luma[size_t(y) * w + x] = at(x, y).y;
      // Chroma of a 2x2 block comes from the line of the block's own field.
      for (int cy = 0; cy < ch; ++cy)
        for (int cx = 0; cx < cw; ++cx) {
          const int src_y = interlaced ? (cy & ~1) * 2 + (cy & 1) : cy * 2;
          Yuv p = at(cx * 2, std::min(src_y, h - 1));
          if (layout == Layout::kNV12) {
            second[size_t(cy) * 2 * cw + 2 * cx] = p.u;
            second[size_t(cy) * 2 * cw + 2 * cx + 1] = p.v;
          } else {
            // I420 stores Cb before Cr, YV12 the reverse.
            uint8_t* cb = layout == Layout::kI420 ? second : third;
            uint8_t* cr = layout == Layout::kI420 ? third : second;
            cb[size_t(cy) * cw + cx] = p.u;
            cr[size_t(cy) * cw + cx] = p.v;
          }
        }
      break;
    }
    case Layout::kRGB24:
    case Layout::kRGB32: {
      const int bpp = layout == Layout::kRGB24 ? 3 : 4;
      // Has to match the row size in FrameBytes. RGB24 padding bytes keep the zeros from assign.
      const size_t pitch = layout == Layout::kRGB24 ? size_t((w * 3 + 3) & ~3) : size_t(w) * 4;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          Yuv p = at(x, y);
          // BT.601 limited range in 8-bit fixed point, where 128 rounds: luma 235 with neutral
          // chroma gives (298 * 219 + 128) >> 8 = 255. Strong colours can leave 0..255, hence
          // Clamp.
          const int c = p.y - 16, e = p.v - 128, f = p.u - 128;
          uint8_t* q = d + size_t(h - 1 - y) * pitch + size_t(x) * bpp;
          q[0] = Clamp((298 * c + 516 * f + 128) >> 8);            // B
          q[1] = Clamp((298 * c - 100 * f - 208 * e + 128) >> 8);  // G
          q[2] = Clamp((298 * c + 409 * e + 128) >> 8);            // R
          if (bpp == 4) q[3] = 255;
        }
      break;
    }
  }
}

}  // namespace kamedia
