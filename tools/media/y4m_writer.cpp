/*
 * Streams pictures to disk as one text header, then a FRAME marker and the raw Y, Cb and Cr planes
 * for each picture. Open has to succeed before frames are accepted; NV12 input is split into
 * planes and then takes the same path. A failed write is kept in ok_, so later frames are refused
 * and Close reports it.
 */
#include "y4m_writer.h"

#include <numeric>
#include <vector>

namespace kamedia {

void ReduceFraction(uint32_t* num, uint32_t* den) {
  const uint32_t divisor = std::gcd(*num, *den);
  // gcd(0, 0) is 0, so this test also prevents a division by zero.
  if (divisor > 1) {
    *num /= divisor;
    *den /= divisor;
  }
}

bool Y4mWriter::Open(const std::string& path, const Y4mFormat& format) {
  Close();
  if (format.width <= 0 || format.height <= 0) return false;
  file_ = fopen(path.c_str(), "wb");
  if (!file_) return false;
  format_ = format;
  // Readers compare the fractions with the customary ones: 30000:1001, 1:1.
  ReduceFraction(&format_.rate_num, &format_.rate_den);
  ReduceFraction(&format_.aspect_num, &format_.aspect_den);
  ok_ = fprintf(file_, "YUV4MPEG2 W%d H%d F%u:%u I%c A%u:%u C420jpeg\n", format_.width,
                format_.height, format_.rate_num, format_.rate_den, format_.interlace,
                format_.aspect_num, format_.aspect_den) > 0;
  return ok_;
}

bool Y4mWriter::WriteFrame(const uint8_t* y, ptrdiff_t y_stride, const uint8_t* cb,
                           const uint8_t* cr, ptrdiff_t c_stride) {
  if (!file_ || !ok_) return false;
  const int w = format_.width, h = format_.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
  fputs("FRAME\n", file_);
  for (int r = 0; r < h; ++r) fwrite(y + r * y_stride, 1, w, file_);
  for (int r = 0; r < ch; ++r) fwrite(cb + r * c_stride, 1, cw, file_);
  for (int r = 0; r < ch; ++r) fwrite(cr + r * c_stride, 1, cw, file_);
  // The stream's error flag is sticky, so one check covers all the writes above.
  ok_ = !ferror(file_);
  return ok_;
}

bool Y4mWriter::WriteFrameNv12(const uint8_t* y, ptrdiff_t y_stride, const uint8_t* cbcr,
                               ptrdiff_t c_stride) {
  const int cw = (format_.width + 1) / 2, ch = (format_.height + 1) / 2;
  std::vector<uint8_t> cb(size_t(cw) * ch), cr(size_t(cw) * ch);
  for (int r = 0; r < ch; ++r)
    for (int x = 0; x < cw; ++x) {
      cb[r * cw + x] = cbcr[r * c_stride + 2 * x];
      cr[r * cw + x] = cbcr[r * c_stride + 2 * x + 1];
    }
  return WriteFrame(y, y_stride, cb.data(), cr.data(), cw);
}

bool Y4mWriter::Close() {
  if (!file_) return true;
  bool ok = ok_ && !ferror(file_);
  // fclose stands first so that the file is released even after an error; it also flushes buffered
  // data, which can itself fail.
  ok = (fclose(file_) == 0) && ok;
  file_ = nullptr;
  return ok;
}

}  // namespace kamedia
