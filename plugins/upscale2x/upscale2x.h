// The picture enlarger inside our inference plug-ins: RGB32 pictures, rows
// packed, doubled in width and height by a separable six-tap resampler.
// Deterministic integer arithmetic: weights in 1/4096 that sum to 4096, so a
// flat picture stays flat; edges repeat the outermost pixel, so an output pixel
// depends only on input pixels within three of its source position.
#pragma once

#include <cstdint>

enum class Upscale2xKernel {
  kLanczos3,    // sharper, with a little ringing
  kCatmullRom,  // softer, four taps
};

// Output pixels reach this many input pixels to each side of their position.
constexpr int kUpscale2xReach = 3;

// in: width x height pixels; out: 2 width x 2 height pixels; scratch: at
// least Upscale2x_ScratchBytes(width, height). Any size from 1 x 1 works.
void Upscale2x(const uint8_t* in, uint32_t width, uint32_t height, uint8_t* out, uint8_t* scratch,
               Upscale2xKernel kernel);
inline uint32_t Upscale2x_ScratchBytes(uint32_t width, uint32_t height) {
  return width * 2 * height * 4;
}
