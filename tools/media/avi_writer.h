// Writes uncompressed AVI files: one video stream, one chunk per frame, with
// the legacy index that DirectShow's AVI splitter uses to seek and count.
#pragma once
#include <stdint.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kamedia {

struct AviVideoFormat {
  int width = 0;
  int height = 0;          // positive: RGB rows are stored bottom-up, as DIBs are
  uint32_t fourcc = 0;     // 0 for RGB (BI_RGB), else the FOURCC ('YUY2', 'YV12', ...)
  int bit_count = 0;       // bits per pixel, as BITMAPINFOHEADER states it
  uint32_t rate = 25;      // frames per `scale` seconds
  uint32_t scale = 1;
  std::vector<uint32_t> palette;  // RGB8/RGB4/RGB1 colour table, 0x00RRGGBB entries
};

class AviWriter {
 public:
  AviWriter() = default;
  ~AviWriter();
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // Opens the file and writes the headers, which Close() completes.
  bool Open(const std::string& path, const AviVideoFormat& format, uint32_t frame_bytes);
  bool WriteFrame(const uint8_t* data, uint32_t size);
  // Writes the index and patches the sizes and frame counts. Idempotent.
  bool Close();
  uint32_t frames() const { return static_cast<uint32_t>(index_.size()); }

 private:
  struct IndexEntry { uint32_t offset, size; };
  FILE* file_ = nullptr;
  bool ok_ = false;
  long riff_size_at_ = 0, movi_size_at_ = 0, movi_start_ = 0;
  long total_frames_at_ = 0, stream_length_at_ = 0;
  std::vector<IndexEntry> index_;
};

}  // namespace kamedia
