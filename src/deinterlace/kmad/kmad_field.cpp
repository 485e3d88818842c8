// The per-field driver and the spatial pass: copy the own lines, estimate the
// missing field by directional line averaging, then let the motion pass and
// the interpolation write the missing lines.
#include <string.h>

#include "deinterlace/kmad/kmad.h"
#include "deinterlace/kmad/kmad_bands.h"

namespace {

inline int32_t ChromaStrideOf(const KmadContext* c, int32_t luma_stride) {
  return c->chroma_step == 2 ? luma_stride : luma_stride >> 1;
}

// Share `part` of `parts` of `n` rows: [Split(n, part, parts), Split(n, part + 1, parts)).
inline int Split(int n, int part, int parts) {
  return static_cast<int>(int64_t(n) * part / parts);
}

// Band `band` of `bands` of the own lines: its share of the own luma lines
// and of the own chroma rows.
void CopyOwnLines(KmadContext* c, int band, int bands) {
  const int h2 = c->height / 2;
  const int parity = c->own_even ? 0 : 1;
  const KmadPlaneSet& own = c->own;
  const KmadPlaneSet& out = c->out;
  for (int i = Split(h2, band, bands), end = Split(h2, band + 1, bands); i < end; ++i)
    memcpy(out.luma + static_cast<intptr_t>(2 * i + parity) * out.stride,
           own.luma + static_cast<intptr_t>(i) * own.stride, c->width);
  const int rows = (c->chroma_height + (c->own_even ? 1 : 0)) / 2;
  const int bytes = c->chroma_width * c->chroma_step;
  const intptr_t ocs = c->out_cstride;
  for (int i = Split(rows, band, bands), end = Split(rows, band + 1, bands); i < end; ++i) {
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

// Band `band` of `bands` of the missing chroma rows.
void SpatialChroma(KmadContext* c, int band, int bands) {
  const int hc = c->chroma_height;
  const int own_rows = c->own_even ? (hc + 1) / 2 : hc / 2;
  const int missing = c->own_even ? hc / 2 : (hc + 1) / 2;
  const intptr_t s = c->own_cstride, wp = c->chroma_pitch;
  const int bytes = c->chroma_width * c->chroma_step;
  const uint8_t* o1 = c->own.chroma2;
  const uint8_t* o2 = c->own.chroma1;
  for (int i = Split(missing, band, bands), end = Split(missing, band + 1, bands); i < end; ++i) {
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

// Block rows of 16 x 8 spatial estimates over the missing field.
int SpatialBlockRows(const KmadContext* c) { return (c->height / 2 + 7) / 8; }

// The spatial pass is light (a few direction costs per 16 x 8 block): a
// band per this many blocks, so that small fields stay on the caller.
int SpatialBands(const KmadContext* c) {
  constexpr int kBlocksPerBand = 200;
  if (!c->pool || c->motion_threads < 2) return 1;
  const int blocks = SpatialBlockRows(c) * ((c->width + 15) / 16);
  const int bands = blocks / kBlocksPerBand;
  return bands < 1 ? 1 : bands > c->motion_threads ? c->motion_threads : bands;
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
  kmad_SpatialPassBands(c, SpatialBands(c), copy_own);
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

KmadBandPlan kmad_SpatialPlan(const KmadContext* c, int bands) {
  // The last block row is moved up onto lines of the row before it and
  // must be written after it: it never starts a band of its own.
  const int rows = SpatialBlockRows(c);
  return kmad_PlanBands(rows, bands, [rows](int r) { return r < rows - 1; });
}

void kmad_SpatialPassBand(KmadContext* c, const KmadBandPlan& plan, int band, bool copy_own) {
  if (copy_own) CopyOwnLines(c, band, plan.count);
  const int h2 = c->height / 2;
  const intptr_t s = c->own.stride, wp = c->luma_pitch;
  const int block_rows = SpatialBlockRows(c), block_cols = (c->width + 15) / 16;
  for (int r = plan.first[band]; r < plan.first[band + 1]; ++r) {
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
  SpatialChroma(c, band, plan.count);
}

void kmad_SpatialPassBands(KmadContext* c, int bands, bool copy_own) {
  const KmadBandPlan plan = kmad_SpatialPlan(c, bands);
  kmad_RunBands(c, plan.count, [c, &plan, copy_own](int band, bool) {
    kmad_SpatialPassBand(c, plan, band, copy_own);
  });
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
