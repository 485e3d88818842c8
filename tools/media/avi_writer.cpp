/*
 * Writes a RIFF/AVI container in one forward pass, then goes back to fill in what was unknown at
 * the start. Open emits the headers with zeros in the unknown size and count fields and remembers
 * their positions; WriteFrame appends a chunk and records it in index_; Close appends the index
 * and patches those positions. ok_ carries a failure from any step to the result of Close and
 * stops further frames.
 */
#include "avi_writer.h"

#include <cstring>

namespace kamedia {
namespace {

// The first letter lands in the low byte, so the little-endian Put32 stores the letters in reading
// order.
constexpr uint32_t Fourcc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

void Put32(FILE* f, uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  fwrite(b, 1, 4, f);
}
void Put16(FILE* f, uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  fwrite(b, 1, 2, f);
}
void PutTag(FILE* f, const char (&s)[5]) { Put32(f, Fourcc(s)); }

// Rewrites one 32-bit field and returns to the end of the file.
void Patch32(FILE* f, long at, uint32_t v) {
  fseek(f, at, SEEK_SET);
  Put32(f, v);
  fseek(f, 0, SEEK_END);
}

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAviifKeyframe = 0x10;

}  // namespace

AviWriter::~AviWriter() { Close(); }

bool AviWriter::Open(const std::string& path, const AviVideoFormat& fmt, uint32_t frame_bytes) {
  Close();
  if (fmt.width <= 0 || fmt.height == 0 || fmt.bit_count <= 0 || fmt.rate == 0 || fmt.scale == 0)
    return false;
  file_ = fopen(path.c_str(), "wb");
  if (!file_) return false;
  FILE* f = file_;
  const uint32_t palette_bytes = uint32_t(fmt.palette.size()) * 4;
  // Each list size counts its own 4-byte type tag, and each nested chunk adds 8 bytes of tag and
  // size: without a palette strf is 40, strl 116 and hdrl 192. These sums must match the fields
  // written below.
  const uint32_t strf_size = 40 + palette_bytes;
  const uint32_t strl_size = 4 + (8 + 56) + (8 + strf_size);
  const uint32_t hdrl_size = 4 + (8 + 56) + (8 + strl_size);
  const int abs_height = fmt.height < 0 ? -fmt.height : fmt.height;

  PutTag(f, "RIFF");
  riff_size_at_ = ftell(f);
  Put32(f, 0);
  PutTag(f, "AVI ");
  PutTag(f, "LIST");
  Put32(f, hdrl_size);
  PutTag(f, "hdrl");

  PutTag(f, "avih");
  Put32(f, 56);
  Put32(f, uint32_t(1000000.0 * fmt.scale / fmt.rate + 0.5));  // microseconds per frame
  // The product needs 64 bits: 4147200 bytes a frame times a rate of 30000 overflows 32 before the
  // division.
  Put32(f, uint32_t(uint64_t(frame_bytes) * fmt.rate / fmt.scale));
  Put32(f, 0);
  Put32(f, kAvifHasIndex);
  total_frames_at_ = ftell(f);
  Put32(f, 0);  // total frames, patched on close
  Put32(f, 0);
  Put32(f, 1);  // streams
  Put32(f, frame_bytes);
  Put32(f, uint32_t(fmt.width));
  Put32(f, uint32_t(abs_height));
  for (int i = 0; i < 4; ++i) Put32(f, 0);

  PutTag(f, "LIST");
  Put32(f, strl_size);
  PutTag(f, "strl");
  PutTag(f, "strh");
  Put32(f, 56);
  PutTag(f, "vids");
  Put32(f, fmt.fourcc ? fmt.fourcc : Fourcc("DIB "));
  Put32(f, 0);  // flags
  Put16(f, 0);  // priority
  Put16(f, 0);  // language
  Put32(f, 0);  // initial frames
  Put32(f, fmt.scale);
  Put32(f, fmt.rate);
  Put32(f, 0);  // start
  stream_length_at_ = ftell(f);
  Put32(f, 0);  // length, patched on close
  Put32(f, frame_bytes);
  Put32(f, 0xFFFFFFFFu);  // quality: default
  Put32(f, 0);            // sample size: varies per chunk
  Put16(f, 0);
  Put16(f, 0);
  Put16(f, uint16_t(fmt.width));
  Put16(f, uint16_t(abs_height));

  PutTag(f, "strf");
  Put32(f, strf_size);
  Put32(f, 40);
  Put32(f, uint32_t(fmt.width));
  // Keeps the sign, since a negative height marks a top-down DIB; avih and strh get the absolute
  // value.
  Put32(f, uint32_t(fmt.height));
  Put16(f, 1);
  Put16(f, uint16_t(fmt.bit_count));
  Put32(f, fmt.fourcc);
  Put32(f, frame_bytes);
  Put32(f, 0);
  Put32(f, 0);
  Put32(f, uint32_t(fmt.palette.size()));
  Put32(f, 0);
  // Little-endian output turns 0x00RRGGBB into the bytes B, G, R, 0, as an RGBQUAD has them.
  for (uint32_t c : fmt.palette) Put32(f, c);

  PutTag(f, "LIST");
  movi_size_at_ = ftell(f);
  Put32(f, 0);
  movi_start_ = ftell(f);
  PutTag(f, "movi");
  ok_ = !ferror(f);
  return ok_;
}

bool AviWriter::WriteFrame(const uint8_t* data, uint32_t size) {
  if (!file_ || !ok_) return false;
  const long at = ftell(file_);
  PutTag(file_, "00db");
  Put32(file_, size);
  if (size && fwrite(data, 1, size, file_) != size) ok_ = false;
  if (size & 1) fputc(0, file_);  // chunks are word aligned
  // Offsets count from the 'movi' tag, so the first frame is at 4. If it holds 5 bytes, it takes 8
  // + 5 + 1 and the next starts at 18, while the stored size stays 5.
  index_.push_back({uint32_t(at - movi_start_), size});
  ok_ = ok_ && !ferror(file_);
  return ok_;
}

bool AviWriter::Close() {
  if (!file_) return true;
  FILE* f = file_;
  // Must be read before the index is written, because idx1 lies outside the movi list.
  const long movi_end = ftell(f);
  PutTag(f, "idx1");
  Put32(f, uint32_t(index_.size() * 16));
  for (const IndexEntry& e : index_) {
    PutTag(f, "00db");
    Put32(f, kAviifKeyframe);
    Put32(f, e.offset);
    Put32(f, e.size);
  }
  const long end = ftell(f);
  Patch32(f, riff_size_at_, uint32_t(end - 8));
  Patch32(f, movi_size_at_, uint32_t(movi_end - movi_start_));
  Patch32(f, total_frames_at_, uint32_t(index_.size()));
  Patch32(f, stream_length_at_, uint32_t(index_.size()));
  bool ok = ok_ && !ferror(f);
  // fclose flushes buffered data and can itself fail; placed first, it runs even when ok is
  // already false.
  ok = (fclose(f) == 0) && ok;
  file_ = nullptr;
  ok_ = false;
  return ok;
}

}  // namespace kamedia
