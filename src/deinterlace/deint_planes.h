// Plane geometry and the per-output, per-plane walk that every method shares.
//
// Plane 0 has the instance's width and height; chroma planes have half the
// height, and for 'YV12' half the width and half the stride (arithmetic
// shift). 'NV12' chroma is one interleaved plane of `width` bytes.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "deinterlace/kdeint.h"

namespace kdeint {

int PlaneCount(uint32_t fourcc);  // 'Y800' 1, 'NV12' 2, 'YV12' 3, else 0
int PlaneWidth(uint32_t fourcc, int width, int plane);
int PlaneHeight(int height, int plane);
ptrdiff_t PlaneStride(uint32_t fourcc, int32_t luma_stride, int plane);
uint8_t* PlanePointer(const DeintPlaneSet& set, int plane);

// True for the formats and sizes methods 1 to 8 can work on: every plane
// needs at least one column and two lines, so that each missing line has a
// neighbour to come from.
bool AcceptsGeometry(int width, int height, uint32_t fourcc);

// One plane of one output, with the inputs at the same plane.
struct PlaneJob {
  uint8_t* dst;
  ptrdiff_t dst_stride;
  const uint8_t* cur;
  const uint8_t* prev;  // null when the record has no previous frame
  const uint8_t* next;  // null when the record has no next frame
  ptrdiff_t src_stride;
  int width;            // bytes
  int height;           // lines
  int plane;            // 0 luma, 1 chroma 1, 2 chroma 2
  int output;           // 0 = A, 1 = B
  int own_even;         // 1: the output's own field is the even lines
  bool write_own;       // false when the output already holds its own field
};

inline bool IsOwnLine(const PlaneJob& j, int y) { return ((y & 1) == 0) == (j.own_even != 0); }

template <typename T>
inline T* Row(T* base, ptrdiff_t stride, int y) {
  return base + stride * y;
}

// Calls fn(job) for each present output (A then B) and each plane of it.
template <typename Fn>
void ForEachOutputPlane(const DeintFrameRecord& r, int width, int height, uint32_t fourcc,
                        Fn&& fn) {
  const int planes = PlaneCount(fourcc);
  for (int o = 0; o < 2; ++o) {
    const DeintPlaneSet& out = o ? r.out_b : r.out_a;
    if (!out.luma) continue;
    PlaneJob j;
    j.output = o;
    j.own_even = static_cast<int>((r.flags & DEINT_TOP_FIELD_FIRST) ^ static_cast<uint32_t>(o));
    j.write_own = (r.flags & (o ? DEINT_B_HAS_FIELD : DEINT_A_HAS_FIELD)) == 0;
    for (int p = 0; p < planes; ++p) {
      j.plane = p;
      j.dst = PlanePointer(out, p);
      j.dst_stride = PlaneStride(fourcc, r.out_stride, p);
      j.cur = PlanePointer(r.cur, p);
      j.prev = r.prev.luma ? PlanePointer(r.prev, p) : nullptr;
      j.next = r.next.luma ? PlanePointer(r.next, p) : nullptr;
      j.src_stride = PlaneStride(fourcc, r.in_stride, p);
      j.width = PlaneWidth(fourcc, width, p);
      j.height = PlaneHeight(height, p);
      fn(j);
    }
  }
}

// Copies the output's own lines from `src` when the output does not hold them.
void CopyOwnLines(const PlaneJob& j, const uint8_t* src);

}  // namespace kdeint
