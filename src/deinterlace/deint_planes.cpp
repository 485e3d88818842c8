/*
 * Maps a format and plane index to sizes, strides and pointers, which ForEachOutputPlane gathers
 * into each PlaneJob; CopyOwnLines then fills in the field an output lacks.
 */
#include "deinterlace/deint_planes.h"

#include <string.h>

namespace kdeint {

int PlaneCount(uint32_t fourcc) {
  switch (fourcc) {
    case KDEINT_FOURCC_Y800: return 1;
    case KDEINT_FOURCC_NV12: return 2;
    case KDEINT_FOURCC_YV12: return 3;
    // Zero planes makes AcceptsGeometry refuse the format.
    default: return 0;
  }
}

int PlaneWidth(uint32_t fourcc, int width, int plane) {
  return (plane > 0 && fourcc == KDEINT_FOURCC_YV12) ? width / 2 : width;
}

int PlaneHeight(int height, int plane) { return plane > 0 ? height / 2 : height; }

ptrdiff_t PlaneStride(uint32_t fourcc, int32_t luma_stride, int plane) {
  return (plane > 0 && fourcc == KDEINT_FOURCC_YV12) ? (luma_stride >> 1) : luma_stride;
}

uint8_t* PlanePointer(const DeintPlaneSet& set, int plane) {
  switch (plane) {
    case 0: return set.luma;
    case 1: return set.chroma1;
    default: return set.chroma2;
  }
}

// A 'YV12' height of 3 fails, because its chroma planes get 3 / 2 = 1 line.
bool AcceptsGeometry(int width, int height, uint32_t fourcc) {
  const int planes = PlaneCount(fourcc);
  if (planes == 0) return false;
  for (int p = 0; p < planes; ++p)
    if (PlaneWidth(fourcc, width, p) < 1 || PlaneHeight(height, p) < 2) return false;
  return true;
}

void CopyOwnLines(const PlaneJob& j, const uint8_t* src) {
  if (!j.write_own) return;
  for (int y = j.own_even ? 0 : 1; y < j.height; y += 2)
    memcpy(Row(j.dst, j.dst_stride, y), Row(src, j.src_stride, y), j.width);
}

}  // namespace kdeint
