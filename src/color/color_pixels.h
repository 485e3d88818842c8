// How source pixels of each packed format read as 8-bit B, G, R or as
// palette indices. Shared by the portable and the MMX kernels so both unpack
// exactly alike.
#pragma once
#include <stdint.h>

namespace kacolor {

struct Bgr {
  int b, g, r;
};

inline int Saturate255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

inline unsigned Word16(const uint8_t* p) { return p[0] | (p[1] << 8); }

struct Rgb32Pixels {
  static constexpr int kBytes = 4;
  static Bgr Read(const uint8_t* line, int x) {
    const uint8_t* p = line + 4 * x;
    return {p[0], p[1], p[2]};  // byte 3 (alpha or padding) plays no part
  }
};

struct Rgb24Pixels {
  static constexpr int kBytes = 3;
  static Bgr Read(const uint8_t* line, int x) {
    const uint8_t* p = line + 3 * x;
    return {p[0], p[1], p[2]};
  }
};

// 16-bit pixels expand with zero low bits: white 0x7FFF reads as 248s.
struct Rgb555Pixels {
  static constexpr int kBytes = 2;
  static Bgr Read(const uint8_t* line, int x) {
    const unsigned p = Word16(line + 2 * x);
    return {int((p & 31) << 3), int(((p >> 5) & 31) << 3), int(((p >> 10) & 31) << 3)};
  }
};

struct Rgb565Pixels {
  static constexpr int kBytes = 2;
  static Bgr Read(const uint8_t* line, int x) {
    const unsigned p = Word16(line + 2 * x);
    return {int((p & 31) << 3), int(((p >> 5) & 63) << 2), int((p >> 11) << 3)};
  }
};

// Palette indices, most significant bits first.
struct Pal1Indices {
  static int Read(const uint8_t* line, int x) { return (line[x >> 3] >> (7 - (x & 7))) & 1; }
};
struct Pal4Indices {
  static int Read(const uint8_t* line, int x) { return (line[x >> 1] >> ((x & 1) ? 0 : 4)) & 15; }
};
struct Pal8Indices {
  static int Read(const uint8_t* line, int x) { return line[x]; }
};

}  // namespace kacolor
