// The per-field driver and the spatial pass: copy the own lines, estimate the
// missing field by directional line averaging, then let the motion pass and
// the interpolation write the missing lines.
#include <string.h>

#include "deinterlace/kmad/kmad.h"

namespace {

inline int32_t ChromaStrideOf(const KmadContext* c, int32_t luma_stride) {
  return c->chroma_step == 2 ? luma_stride : luma_stride >> 1;
}

void CopyOwnLines(KmadContext* c) {
  const int h2 = c->height / 2;
  const int parity = c->own_even ? 0 : 1;
  const KmadPlaneSet& own = c->own;
  const KmadPlaneSet& out = c->out;
  for (int i = 0; i < h2; ++i)
    memcpy(out.luma + static_cast<intptr_t>(2 * i + parity) * out.stride,
           own.luma + static_cast<intptr_t>(i) * own.stride, c->width);
  const int rows = (c->chroma_height + (c->own_even ? 1 : 0)) / 2;
  const int bytes = c->chroma_width * c->chroma_step;
  const intptr_t ocs = c->out_cstride;
  for (int i = 0; i < rows; ++i) {
    const intptr_t o = (2 * i + parity) * ocs, s = static_cast<intptr_t>(i) * c->own_cstride;
    memcpy(out.chroma2 + o, own.chroma2 + s, bytes);
    if (c->chroma_step == 1) memcpy(out.chroma1 + o, own.chroma1 + s, bytes);
  }
}

int32_t DirectionLimit(const KmadContext* c, int32_t x) {
  // Directions read up to |d| columns beside the window; keep those reads
  // inside the row.
  int32_t lim = 3;
  if (x < lim) lim = x;
  if (c->width - 16 - x < lim) lim = c->width - 16 - x;
  return lim;
}

int32_t SearchDirection(const KmadContext* c, const uint8_t* p, intptr_t s, int32_t limit) {
  const int c0 = c->k.dir_cost(p, s, 0);
  if (c0 < 50 || limit < 1) return 0;
  const int cp = c->k.dir_cost(p, s, 1), cm = c->k.dir_cost(p, s, -1);
  if (cp > c0 && cm > c0) return 0;
  const int sign = cp >= cm ? -1 : 1;
  const int first = sign < 0 ? cm : cp;
  int d = sign, best = first;
  for (int t = 2; t <= limit; ++t) {
    const int ct = c->k.dir_cost(p, s, sign * t);
    if (ct < first) {
      d = sign * t;
      best = ct;
    }
  }
  return 2 * best <= c0 ? d : 0;
}

void SpatialChroma(KmadContext* c) {
  const int hc = c->chroma_height;
  const int own_rows = c->own_even ? (hc + 1) / 2 : hc / 2;
  const int missing = c->own_even ? hc / 2 : (hc + 1) / 2;
  const intptr_t s = c->own_cstride, wp = c->chroma_pitch;
  const int bytes = c->chroma_width * c->chroma_step;
  const uint8_t* o1 = c->own.chroma2;
  const uint8_t* o2 = c->own.chroma1;
  for (int i = 0; i < missing; ++i) {
    // Own rows around missing row i: i and i + 1 (own even), i - 1 and i (own odd).
    const int above = c->own_even ? i : i - 1;
    const int below = above + 1;
    uint8_t* d1 = c->work_c1 + i * wp;
    uint8_t* d2 = c->work_c2 ? c->work_c2 + i * wp : nullptr;
    if (above >= 0 && below < own_rows) {
      c->k.chroma_avg(d1, o1 + above * s, o1 + below * s, d2, o2 + above * s, o2 + below * s,
                      c->chroma_width);
    } else {
      const int row = above < 0 ? 0 : own_rows - 1;
      memcpy(d1, o1 + row * s, bytes);
      if (d2) memcpy(d2, o2 + row * s, bytes);
    }
  }
}

void ProcessField(KmadContext* c, const KmadPlaneSet* out, const KmadPlaneSet* own,
                  const KmadPlaneSet* before, const KmadPlaneSet* after, int32_t parity,
                  bool copy_own) {
  // Without a field before, the field after serves in its place.
  if (!before || !before->luma) {
    before = after;
    after = nullptr;
  }
  static const KmadPlaneSet kNone = {};
  c->out = *out;
  c->own = *own;
  c->before = before && before->luma ? *before : kNone;
  c->after = after && after->luma ? *after : kNone;
  c->has_after = c->after.luma != nullptr;
  c->out_cstride = ChromaStrideOf(c, out->stride);
  c->own_cstride = ChromaStrideOf(c, own->stride);
  c->before_cstride = ChromaStrideOf(c, c->before.stride);
  c->after_cstride = ChromaStrideOf(c, c->after.stride);
  c->own_even = parity == 0;
  if (copy_own) CopyOwnLines(c);
  kmad_SpatialPass(c);
  if (parity == c->last_parity)
    kmad_Reset(c);
  else
    c->last_parity = parity;
  kmad_MotionPass(c);
  kmad_Interpolate(c);
  c->k.end_simd();
}

}  // namespace

int32_t kmad_BlockDirection(const KmadContext* c, const uint8_t* p, intptr_t stride) {
  return SearchDirection(c, p, stride, 3);
}

void kmad_SpatialPass(KmadContext* c) {
  const int h2 = c->height / 2;
  const intptr_t s = c->own.stride, wp = c->luma_pitch;
  const int block_rows = (h2 + 7) / 8, block_cols = (c->width + 15) / 16;
  for (int r = 0; r < block_rows; ++r) {
    const bool last_row = r == block_rows - 1;
    const int y = last_row ? h2 - 8 : 8 * r;
    // The own row below missing row y: own row y when the own lines are odd,
    // y + 1 when they are even.
    const uint8_t* below_row = c->own.luma + (y + (c->own_even ? 1 : 0)) * s;
    KmadSpatialFn fn = c->k.spatial;
    if (!c->own_even && r == 0) fn = c->k.spatial_first_odd;
    if (c->own_even && last_row) fn = c->k.spatial_last_even;
    for (int col = 0; col < block_cols; ++col) {
      const int x = col == block_cols - 1 ? c->width - 16 : 16 * col;
      int d = 0;
      if (col != 0 && col != block_cols - 1)
        d = SearchDirection(c, c->own.luma + y * s + x, s, DirectionLimit(c, x));
      fn(c->work + y * wp + x, wp, below_row + x, s, d);
    }
  }
  SpatialChroma(c);
}

void kmad_ProcessField(KmadContext* c, const KmadPlaneSet* out, const KmadPlaneSet* own,
                       const KmadPlaneSet* before, const KmadPlaneSet* after, int32_t parity) {
  ProcessField(c, out, own, before, after, parity, true);
}

void kmad_ProcessFieldInPlace(KmadContext* c, const KmadPlaneSet* out, const KmadPlaneSet* own,
                              const KmadPlaneSet* before, const KmadPlaneSet* after,
                              int32_t parity) {
  ProcessField(c, out, own, before, after, parity, false);
}
