// Writes a tiny uncompressed YUY2 AVI (RIFF, one video stream, index) so the
// graph tests need no tool at run time. Frame i is filled with byte i.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace avi {

inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
inline void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void PutTag(std::vector<uint8_t>& v, const char* t) { v.insert(v.end(), t, t + 4); }
inline void Patch32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
// Opens a chunk (or a LIST with its type); returns where its size goes.
inline size_t Open(std::vector<uint8_t>& v, const char* tag, const char* listType = nullptr) {
  PutTag(v, tag);
  size_t at = v.size();
  Put32(v, 0);
  if (listType) PutTag(v, listType);
  return at;
}
inline void Close(std::vector<uint8_t>& v, size_t at) {
  Patch32(v, at, static_cast<uint32_t>(v.size() - at - 4));
  if (v.size() & 1) v.push_back(0);
}

// 25 frames per second: frame i spans i * 400000 to (i + 1) * 400000.
inline bool WriteYuy2(const std::string& path, int width, int height, int frames) {
  const uint32_t frameSize = static_cast<uint32_t>(width * height * 2);
  std::vector<uint8_t> v;
  size_t riff = Open(v, "RIFF", "AVI ");
  size_t hdrl = Open(v, "LIST", "hdrl");
  size_t avih = Open(v, "avih");
  Put32(v, 40000);                 // microseconds per frame
  Put32(v, frameSize * 25);        // max bytes per second
  Put32(v, 0);                     // padding granularity
  Put32(v, 0x10);                  // AVIF_HASINDEX
  Put32(v, frames);
  Put32(v, 0);                     // initial frames
  Put32(v, 1);                     // streams
  Put32(v, frameSize);             // suggested buffer size
  Put32(v, width);
  Put32(v, height);
  for (int i = 0; i < 4; ++i) Put32(v, 0);
  Close(v, avih);
  size_t strl = Open(v, "LIST", "strl");
  size_t strh = Open(v, "strh");
  PutTag(v, "vids");
  PutTag(v, "YUY2");
  Put32(v, 0);                     // flags
  Put16(v, 0);                     // priority
  Put16(v, 0);                     // language
  Put32(v, 0);                     // initial frames
  Put32(v, 1);                     // scale
  Put32(v, 25);                    // rate
  Put32(v, 0);                     // start
  Put32(v, frames);                // length
  Put32(v, frameSize);             // suggested buffer size
  Put32(v, 0xffffffff);            // quality
  Put32(v, 0);                     // sample size
  Put16(v, 0); Put16(v, 0); Put16(v, static_cast<uint16_t>(width)); Put16(v, static_cast<uint16_t>(height));
  Close(v, strh);
  size_t strf = Open(v, "strf");
  Put32(v, 40);
  Put32(v, width);
  Put32(v, height);
  Put16(v, 1);
  Put16(v, 16);
  PutTag(v, "YUY2");
  Put32(v, frameSize);
  for (int i = 0; i < 4; ++i) Put32(v, 0);
  Close(v, strf);
  Close(v, strl);
  Close(v, hdrl);
  size_t movi = Open(v, "LIST", "movi");
  size_t moviData = movi + 4;  // index offsets count from the 'movi' tag
  std::vector<uint32_t> offsets;
  for (int f = 0; f < frames; ++f) {
    offsets.push_back(static_cast<uint32_t>(v.size() - moviData));
    size_t c = Open(v, "00dc");
    v.insert(v.end(), frameSize, static_cast<uint8_t>(f));
    Close(v, c);
  }
  Close(v, movi);
  size_t idx = Open(v, "idx1");
  for (int f = 0; f < frames; ++f) {
    PutTag(v, "00dc");
    Put32(v, 0x10);  // key frame
    Put32(v, offsets[f]);
    Put32(v, frameSize);
  }
  Close(v, idx);
  Close(v, riff);
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = fwrite(v.data(), 1, v.size(), out) == v.size();
  return fclose(out) == 0 && ok;
}

}  // namespace avi
