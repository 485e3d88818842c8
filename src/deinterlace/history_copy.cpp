#include "deinterlace/history_copy.h"

#include <stdlib.h>
#include <string.h>

#include "deinterlace/deint_planes.h"

namespace kdeint {

namespace {

int64_t Magnitude(int64_t v) { return v < 0 ? -v : v; }

// Row 0 of a plane of `rows` rows whose region starts at `region`: at the
// region's start for a positive stride, at its last row for a negative one,
// so that rows running downwards in memory stay inside the region.
uint8_t* PlaneOrigin(uint8_t* region, int rows, ptrdiff_t stride) {
  return stride >= 0 ? region : region + static_cast<ptrdiff_t>(rows - 1) * -stride;
}

void PlaceCopy(History& h, int height, uint32_t fourcc, int32_t stride) {
  const int64_t luma_region = static_cast<int64_t>(height) * Magnitude(stride);
  uint8_t* at = h.buffer;
  h.planes[0] = PlaneOrigin(at, height, stride);
  at += luma_region;
  const int chroma_rows = PlaneHeight(height, 1);
  const ptrdiff_t cs = PlaneStride(fourcc, stride, 1);
  if (fourcc == KDEINT_FOURCC_YV12) {
    // Chroma 2 first, then chroma 1, as the planes of a YV12 buffer lie.
    h.planes[2] = PlaneOrigin(at, chroma_rows, cs);
    at += static_cast<int64_t>(chroma_rows) * Magnitude(cs);
    h.planes[1] = PlaneOrigin(at, chroma_rows, cs);
  } else {
    h.planes[1] = h.planes[2] = PlaneOrigin(at, chroma_rows, cs);
  }
  h.stride = stride;
}

void CopyPlane(uint8_t* dst, const uint8_t* src, ptrdiff_t stride, int width, int rows) {
  for (int y = 0; y < rows; ++y) memcpy(Row(dst, stride, y), Row(src, stride, y), width);
}

}  // namespace

bool HistoryMatches(const History& h, const DeintFrameRecord& r) {
  return (r.flags & DEINT_KEEP_HISTORY) && h.planes[0] && h.stride == r.in_stride &&
         h.parity == static_cast<int32_t>(r.flags & DEINT_TOP_FIELD_FIRST) &&
         static_cast<int64_t>(h.frame_number) == static_cast<int64_t>(r.frame_number) - 1;
}

int64_t HistoryBytes(int width, int height, uint32_t fourcc, int32_t stride) {
  if (fourcc != KDEINT_FOURCC_YV12 && fourcc != KDEINT_FOURCC_NV12) return 0;
  if (Magnitude(stride) < width) return 0;  // rows would overlap
  int64_t bytes = static_cast<int64_t>(height) * Magnitude(stride);
  const int64_t chroma = static_cast<int64_t>(PlaneHeight(height, 1)) *
                         Magnitude(PlaneStride(fourcc, stride, 1));
  bytes += fourcc == KDEINT_FOURCC_YV12 ? 2 * chroma : chroma;
  return bytes;
}

void HistoryUpdate(History& h, const DeintFrameRecord& r, int width, int height, uint32_t fourcc) {
  if (h.planes[0] && h.stride != r.in_stride) h.planes[0] = nullptr;
  if (!h.planes[0]) {
    const int64_t bytes = HistoryBytes(width, height, fourcc, r.in_stride);
    if (h.buffer && h.buffer_size < bytes) HistoryFree(h);
    if (!h.buffer && bytes > 0 && bytes <= kHistoryMaxBytes) {
      const int32_t rounded = static_cast<int32_t>((bytes + 1023) & ~int64_t(1023));
      h.buffer = static_cast<uint8_t*>(Kdeint_AlignedMalloc(rounded, 64));
      h.buffer_size = h.buffer ? rounded : 0;
    }
    if (!h.buffer || bytes <= 0 || bytes > h.buffer_size) return;
    PlaceCopy(h, height, fourcc, r.in_stride);
  }
  if (!r.cur.luma) return;
  const int planes = PlaneCount(fourcc);
  // 'NV12' has one chroma plane; both chroma pointers name it.
  const int copies = fourcc == KDEINT_FOURCC_NV12 ? 2 : planes;
  for (int p = 0; p < copies; ++p)
    CopyPlane(h.planes[p], PlanePointer(r.cur, p), PlaneStride(fourcc, r.in_stride, p),
              PlaneWidth(fourcc, width, p), PlaneHeight(height, p));
  h.frame_number = r.frame_number;
  h.parity = static_cast<int32_t>(r.flags & DEINT_TOP_FIELD_FIRST);
}

void HistoryFree(History& h) {
  Kdeint_AlignedFree(h.buffer);
  h.buffer = nullptr;
  h.buffer_size = 0;
  h.planes[0] = h.planes[1] = h.planes[2] = nullptr;
}

}  // namespace kdeint
