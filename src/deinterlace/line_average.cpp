#include "deinterlace/line_average.h"

#include <string.h>

namespace kdeint {

// Four bytes per step in a 32-bit word: (a | b) - ((a ^ b) >> 1) is the
// rounded-up mean of each byte pair, with the shift kept inside each byte.
void AverageRow(uint8_t* out, const uint8_t* a, const uint8_t* b, int width) {
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    uint32_t wa, wb;
    memcpy(&wa, a + x, 4);
    memcpy(&wb, b + x, 4);
    const uint32_t mean = (wa | wb) - (((wa ^ wb) >> 1) & 0x7F7F7F7Fu);
    memcpy(out + x, &mean, 4);
  }
  for (; x < width; ++x) out[x] = static_cast<uint8_t>((a[x] + b[x] + 1) >> 1);
}

bool CopyEdgeMissingLine(const PlaneJob& j, int y) {
  int from;
  if (y == 0) {
    from = 1;
  } else if (y == j.height - 1) {
    from = j.height - 2;
  } else {
    return false;
  }
  memcpy(Row(j.dst, j.dst_stride, y), Row(j.cur, j.src_stride, from), j.width);
  return true;
}

void LineAverage(const PlaneJob& j) {
  CopyOwnLines(j, j.cur);
  for (int y = j.own_even ? 1 : 0; y < j.height; y += 2) {
    if (CopyEdgeMissingLine(j, y)) continue;
    AverageRow(Row(j.dst, j.dst_stride, y), Row(j.cur, j.src_stride, y - 1),
               Row(j.cur, j.src_stride, y + 1), j.width);
  }
}

}  // namespace kdeint
