// Interpolation: the missing lines are assembled one block row at a time in
// a row buffer, blending the overlapping columns of neighbouring blocks, and
// written to the output with cross-faded seams between block rows. Large
// fields are split into bands of block rows run on the owner's worker pool.
#include <string.h>

#include "deinterlace/kmad/kmad.h"
#include "deinterlace/kmad/kmad_bands.h"

namespace {

constexpr int kBandPitchMax = 4096;

struct RowChoice {
  bool spatial;
  int source, vy, vx;  // temporal: source field (1 before, 2 after) and vector
  bool operator==(const RowChoice& o) const {
    return spatial == o.spatial && (spatial || (source == o.source && vy == o.vy && vx == o.vx));
  }
};

RowChoice LumaChoice(const KmadBlock& b, int k) {
  const bool fwd = b.row_source[k] == 2;
  return {(b.spatial_mask >> k & 1) != 0, b.row_source[k], fwd ? b.fwd_vy : b.back_vy,
          b.row_offset[k]};
}

RowChoice ChromaChoice(const KmadBlock& b, int j) {
  const bool fwd = b.chroma_source[j] == 2;
  return {(b.chroma_mask >> j & 1) != 0, b.chroma_source[j], fwd ? b.fwd_vy : b.back_vy,
          fwd ? b.fwd_vx : b.back_vx};
}

class Interpolator {
 public:
  explicit Interpolator(KmadContext* c) : c_(c), k_(c->k) {
    sx_ = c->step12_x ? 12 : 8;
    sy_ = c->step12_y ? 6 : 4;
  }

  // Block rows [r0, r1) of the luma part. A band that starts below the top
  // first rebuilds the row buffer of the block row before it (the vertical
  // seam blends with it) without writing that row's lines.
  void Luma(int r0, int r1, uint8_t* const rows[2]) {
    const KmadPlaneSet& o = c_->out;
    uint8_t* out = o.luma + (c_->own_even ? o.stride : 0);
    const intptr_t os = 2 * static_cast<intptr_t>(o.stride);
    const intptr_t lp = c_->luma_pitch;
    uint8_t* cur = rows[0];
    uint8_t* prev = rows[1];
    int prev_y = 0;
    if (r0 > 0) {
      AssembleLuma(r0 - 1, prev);
      prev_y = kmad_BlockY(c_, r0 - 1);
    }
    for (int r = r0; r < r1; ++r) {
      const int y = kmad_BlockY(c_, r);
      AssembleLuma(r, cur);
      if (r == 0)
        k_.luma_vseam_first(out, os, nullptr, cur, lp, c_->width, 0);
      else
        (sy_ == 4 ? k_.luma_vseam_step4 : k_.luma_vseam_step6)(out + y * os, os, prev, cur, lp,
                                                                c_->width, y - prev_y);
      prev_y = y;
      uint8_t* t = prev;
      prev = cur;
      cur = t;
    }
    if (r1 == c_->blocks_down) {
      const int h2 = c_->height / 2;
      k_.luma_vseam_first(out + (h2 - 4) * os, os, nullptr, prev + 4 * lp, lp, c_->width, 0);
    }
  }

  // Block rows [r0, r1) of the chroma part, rebuilding the row before as above.
  void Chroma(int r0, int r1, uint8_t* const rows[2]) {
    const bool nv12 = c_->chroma_step == 2;
    const KmadPlaneSet& o = c_->out;
    const intptr_t ocs = c_->out_cstride;
    const intptr_t os = 2 * ocs;
    const intptr_t first_line = c_->own_even ? ocs : 0;
    uint8_t* out[2] = {o.chroma2 + first_line, nv12 ? nullptr : o.chroma1 + first_line};
    const intptr_t cp = c_->chroma_pitch;
    const int planes = nv12 ? 1 : 2;
    const int bytes = c_->chroma_width * c_->chroma_step;
    uint8_t* cur = rows[0];
    uint8_t* prev = rows[1];
    int prev_cy = 0, cy = 0;
    if (r0 > 0) {
      AssembleChroma(r0 - 1, prev);
      prev_cy = kmad_BlockY(c_, r0 - 1) >> 1;
    }
    for (int r = r0; r < r1; ++r) {
      cy = kmad_BlockY(c_, r) >> 1;
      AssembleChroma(r, cur);
      for (int p = 0; p < planes; ++p) {
        const uint8_t* pv = prev + p * 4 * cp;
        const uint8_t* cu = cur + p * 4 * cp;
        if (r == 0)
          k_.chroma_vseam_first(out[p], os, nullptr, cu, cp, bytes, 0);
        else
          (sy_ == 4 ? k_.chroma_vseam_step4 : k_.chroma_vseam_step6)(out[p] + cy * os, os, pv, cu,
                                                                      cp, bytes, cy - prev_cy);
      }
      prev_cy = cy;
      uint8_t* t = prev;
      prev = cur;
      cur = t;
    }
    if (r1 != c_->blocks_down) return;
    for (int p = 0; p < planes; ++p)
      k_.chroma_vseam_first(out[p] + (cy + 2) * os, os, nullptr, prev + (p * 4 + 2) * cp, cp,
                            bytes, 0);
    // Own lines odd with an odd chroma height: the missing (even) chroma
    // field has one row more than the blocks cover.
    const int hc = c_->chroma_height;
    if (!c_->own_even && (hc & 1)) {
      for (int p = 0; p < planes; ++p)
        memcpy(out[p] + (hc - 1) / 2 * os, out[p] + ((hc - 1) / 2 - 1) * os, bytes);
    }
  }

 private:
  // The row buffer of block row r: the blocks' rows side by side, the
  // overlapping columns blended where a block's choice differs from its
  // left neighbour's. Every column is written before it is read, so the
  // buffer depends on nothing but the block row. The context's fields are
  // copied into locals first: the kernels' stores could otherwise alias them.
  void AssembleLuma(int r, uint8_t* cur) const {
    const intptr_t lp = c_->luma_pitch;
    const KmadSeamRowFn first = k_.luma_seam_first;
    const KmadSeamRowFn same = sx_ == 8 ? k_.luma_seam_same8 : k_.luma_seam_same12;
    const KmadSeamRowFn ramp = sx_ == 8 ? k_.luma_seam_ramp8 : k_.luma_seam_ramp12;
    const int y = kmad_BlockY(c_, r);
    const int across = c_->blocks_across, sx = sx_;
    // Row 0 of the block row in the spatial estimate, the field before and
    // the field after.
    const uint8_t* const spatial = c_->work + y * lp;
    const uint8_t* const field[2] = {c_->before.luma + y * intptr_t(c_->before.stride),
                                     c_->after.luma + y * intptr_t(c_->after.stride)};
    const intptr_t stride[2] = {c_->before.stride, c_->after.stride};
    const KmadBlock* const row = c_->blocks + r * across;
    RowChoice left[8];
    for (int col = 0; col < across; ++col) {
      const KmadBlock& b = row[col];
      const int x = kmad_BlockX(c_, col);
      const bool on_grid = x == col * sx;
      uint8_t* dst = cur + x;
      for (int k = 0; k < 8; ++k, dst += lp) {
        const RowChoice ch = LumaChoice(b, k);
        const int f = ch.source == 2;
        const uint8_t* src = ch.spatial ? spatial + k * lp + x
                                        : field[f] + (k + ch.vy) * stride[f] + x + ch.vx;
        if (col == 0)
          first(dst, src);
        else if (on_grid && left[k] == ch)
          same(dst, src);
        else
          ramp(dst, src);
        left[k] = ch;
      }
    }
  }

  // The chroma row buffer of block row r: rows 0-3 the first plane, rows
  // 4-7 the second 'YV12' plane.
  void AssembleChroma(int r, uint8_t* cur) const {
    const int planes = c_->chroma_step == 2 ? 1 : 2;
    const intptr_t cp = c_->chroma_pitch;
    const int step = c_->chroma_step;
    const KmadSeamRowFn first = k_.chroma_seam_first;
    const KmadSeamRowFn same = sx_ == 8 ? k_.chroma_seam_same8 : k_.chroma_seam_same12;
    const KmadSeamRowFn ramp = sx_ == 8 ? k_.chroma_seam_ramp8 : k_.chroma_seam_ramp12;
    const int cy = kmad_BlockY(c_, r) >> 1;
    const int across = c_->blocks_across, sx = sx_;
    // Row 0 of the block row in each plane of the spatial estimate and of
    // the fields before and after.
    const uint8_t* spatial[2] = {};
    const uint8_t* field[2][2] = {};
    const KmadPlaneSet* sets[2] = {&c_->before, &c_->after};
    const intptr_t stride[2] = {c_->before_cstride, c_->after_cstride};
    for (int p = 0; p < planes; ++p) {
      spatial[p] = (p == 0 ? c_->work_c1 : c_->work_c2) + cy * cp;
      for (int f = 0; f < 2; ++f) {
        const uint8_t* plane = p == 0 ? sets[f]->chroma2 : sets[f]->chroma1;
        if (plane) field[f][p] = plane + cy * stride[f];
      }
    }
    const KmadBlock* const row = c_->blocks + r * across;
    RowChoice left[4];
    for (int col = 0; col < across; ++col) {
      const KmadBlock& b = row[col];
      const int x = kmad_BlockX(c_, col);
      const int cx = x / 2 * step;
      const bool on_grid = x == col * sx;
      for (int j = 0; j < 4; ++j) {
        const RowChoice ch = ChromaChoice(b, j);
        const bool same_as_left = col > 0 && on_grid && left[j] == ch;
        left[j] = ch;
        const int f = ch.source == 2;
        const intptr_t offset =
            ch.spatial ? j * cp + cx : (j + (ch.vy >> 1)) * stride[f] + cx + (ch.vx >> 1) * step;
        for (int p = 0; p < planes; ++p) {
          const uint8_t* src = (ch.spatial ? spatial[p] : field[f][p]) + offset;
          uint8_t* dst = cur + (p * 4 + j) * cp + cx;
          if (col == 0)
            first(dst, src);
          else if (same_as_left)
            same(dst, src);
          else
            ramp(dst, src);
        }
      }
    }
  }

  KmadContext* c_;
  const KmadKernels& k_;
  int sx_, sy_;
};

}  // namespace

KmadBandPlan kmad_InterpolationPlan(const KmadContext* c, int bands) {
  // Bands on the caller use the context's row buffers; helpers keep theirs
  // on their stacks (64 KB at most), so that no field allocates: beyond
  // this pitch the interpolation stays in one band.
  if (c->luma_pitch > kBandPitchMax) bands = 1;
  const int sy = c->step12_y ? 6 : 4;
  // A band may start at a block row on the grid: only there are its lines
  // disjoint from the lines of the row before (rows moved up at the bottom
  // rewrite some of the lines above them).
  return kmad_PlanBands(c->blocks_down, bands,
                        [c, sy](int r) { return kmad_BlockY(c, r) == r * sy; });
}

void kmad_InterpolateBand(KmadContext* c, const KmadBandPlan& plan, int band,
                          uint8_t* const rows[2]) {
  Interpolator in(c);
  in.Luma(plan.first[band], plan.first[band + 1], rows);
  in.Chroma(plan.first[band], plan.first[band + 1], rows);
}

void kmad_InterpolateBands(KmadContext* c, int bands) {
  const KmadBandPlan plan = kmad_InterpolationPlan(c, bands);
  kmad_RunBands(c, plan.count, [c, &plan](int band, bool on_caller) {
    if (on_caller) {
      kmad_InterpolateBand(c, plan, band, c->rows);
      return;
    }
    alignas(64) uint8_t buffers[2][8 * kBandPitchMax];
    uint8_t* const rows[2] = {buffers[0], buffers[1]};
    kmad_InterpolateBand(c, plan, band, rows);
  });
}

void kmad_Interpolate(KmadContext* c) {
  // Waking the workers costs about as much as interpolating a few thousand
  // blocks (a 720 x 576 field is some 6,300): smaller fields stay on the
  // caller, larger ones get a band per this many blocks.
  constexpr int kBlocksPerBand = 1000;
  int bands = 1;
  if (c->pool && c->motion_threads > 1) {
    bands = c->blocks_across * c->blocks_down / kBlocksPerBand;
    if (bands > c->motion_threads) bands = c->motion_threads;
    if (bands < 1) bands = 1;
  }
  kmad_InterpolateBands(c, bands);
}
