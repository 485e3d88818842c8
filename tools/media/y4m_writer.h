// Writes YUV4MPEG2 (.y4m) files of 4:2:0 pictures, which ffmpeg and players read.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <string>

namespace kamedia {

struct Y4mFormat {
  int width = 0, height = 0;
  uint32_t rate_num = 25, rate_den = 1;
  uint32_t aspect_num = 1, aspect_den = 1;  // pixel aspect ratio
  char interlace = 'p';                     // 'p', 't' (top first) or 'b'
};

// Divides both terms by their greatest common divisor (0:0 stays as it is).
void ReduceFraction(uint32_t* num, uint32_t* den);

// The header carries the rate and the aspect as reduced fractions.
class Y4mWriter {
 public:
  ~Y4mWriter() { Close(); }
  bool Open(const std::string& path, const Y4mFormat& format);
  // Planar 4:2:0: luma, Cb and Cr planes with their strides; an odd last
  // column or line has chroma of its own (ceil(width / 2) x ceil(height / 2)).
  bool WriteFrame(const uint8_t* y, ptrdiff_t y_stride, const uint8_t* cb, const uint8_t* cr,
                  ptrdiff_t c_stride);
  // NV12: luma and interleaved Cb/Cr pairs.
  bool WriteFrameNv12(const uint8_t* y, ptrdiff_t y_stride, const uint8_t* cbcr, ptrdiff_t c_stride);
  bool Close();

 private:
  FILE* file_ = nullptr;
  Y4mFormat format_;
  bool ok_ = false;
};

}  // namespace kamedia
