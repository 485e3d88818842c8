/*
 * Builds a whole PNG in memory and writes it to disk with a single call. WritePng turns the BGRX
 * rows into filtered RGB rows, wraps them as stored deflate blocks in a zlib stream, and then
 * frames header, data and end mark with PutChunk. The two checksums cover different bytes: Adler32
 * the uncompressed rows, Crc32 the type and body of a chunk. PNG fields are big-endian, but the
 * block lengths inside the deflate data are little-endian.
 */
#include "png_file.h"

#include <windows.h>

#include <vector>

namespace {

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static uint32_t table[256];
  // Entry 1 tells whether the table is filled; entry 0 is zero even in a finished table.
  if (!table[1]) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  }
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Both sums stay below 65521 and so fit in 16 bits each. Empty data gives 1.
uint32_t Adler32(const std::vector<uint8_t>& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void PutBig32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& body) {
  PutBig32(out, static_cast<uint32_t>(body.size()));
  // Taken after the length field, because the CRC covers type and body but not the length.
  size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), body.begin(), body.end());
  PutBig32(out, Crc32(out->data() + start, out->size() - start));
}

}  // namespace

bool WritePng(const std::wstring& path, int width, int height, const uint8_t* pixels, int stride) {
  std::vector<uint8_t> raw;  // each row: filter type 0, then RGB
  raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      // Reverses BGR to RGB and drops the fourth byte.
      raw.push_back(row[4 * x + 2]);
      raw.push_back(row[4 * x + 1]);
      raw.push_back(row[4 * x]);
    }
  }
  std::vector<uint8_t> zlib = {0x78, 0x01};
  size_t at = 0;
  // A do loop, so that even an empty picture gets one final block.
  do {
    // A stored block has a 16-bit length. For 70000 bytes the loop writes 65535, not final, then
    // 4465, final.
    size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
    zlib.push_back(at + n == raw.size() ? 1 : 0);  // the last block is final
    zlib.push_back(static_cast<uint8_t>(n));
    zlib.push_back(static_cast<uint8_t>(n >> 8));
    // The length is repeated with its bits inverted, as the format demands.
    zlib.push_back(static_cast<uint8_t>(~n));
    zlib.push_back(static_cast<uint8_t>(~n >> 8));
    zlib.insert(zlib.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
  } while (at < raw.size());
  PutBig32(&zlib, Adler32(raw));

  std::vector<uint8_t> header;
  PutBig32(&header, static_cast<uint32_t>(width));
  PutBig32(&header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, no interlace

  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(&file, "IHDR", header);
  PutChunk(&file, "IDAT", zlib);
  PutChunk(&file, "IEND", {});

  HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(out, file.data(), static_cast<DWORD>(file.size()), &written, nullptr);
  CloseHandle(out);
  // A short write counts as failure too.
  return ok && written == file.size();
}
