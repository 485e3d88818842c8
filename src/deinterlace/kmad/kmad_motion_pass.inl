// The motion pass on one block: a symmetric search between the fields before
// and after, one-sided searches of the spatial estimate against each of them,
// and the per-row choice between temporal and spatial values.
//
// Written once over a kernel set `K`: the portable build calls the context's
// kernel table, the SSE2 build inlines its kernels so that a search keeps its
// pointers in registers. The two give the same records because every SAD the
// searches compare with a bound is exact below it, and at or above it only
// its comparison with the bound is used.
//
// Included by one portable and one SSE2 file: everything here stays local to
// the file that includes it, so that neither build's code can stand in for
// the other's at link time.
#pragma once
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "deinterlace/kmad/kmad.h"
#include "deinterlace/kmad/kmad_wavefront.h"

namespace {

namespace kmad_pass {

constexpr int kNoCost = 0x1000000;

inline int Max(int a, int b) { return a > b ? a : b; }
inline int Min(int a, int b) { return a < b ? a : b; }

// Rows marked -1 (one own neighbour only) take the nearest row's value.
inline void FillLoneRows(int* s, int n) {
  for (int i = 1; i < n; ++i)
    if (s[i] < 0) s[i] = s[i - 1];
  for (int i = n - 2; i >= 0; --i)
    if (s[i] < 0) s[i] = s[i + 1];
  for (int i = 0; i < n; ++i)
    if (s[i] < 0) s[i] = 0;
}

// Plane pointers of one field or of the work field, with strides.
struct Field {
  const uint8_t* luma;
  const uint8_t* c1;
  const uint8_t* c2;
  intptr_t ls, cs;
};

struct Bounds {
  int vx_lo, vx_hi, vy_lo, vy_hi;
  bool Inside(int vx, int vy) const {
    return vx >= vx_lo && vx <= vx_hi && vy >= vy_lo && vy <= vy_hi;
  }
};

// Where one block sits and what it compares.
struct BlockGeometry {
  int x, y;      // luma origin, field coordinates
  int cx, cy;    // chroma origin: byte column and chroma row
  Bounds bounds;
};

struct Best {
  int best;
  int vx, vy;
};

// Each worker's pass on cache lines of its own: its block geometry changes
// with every block and is read by every evaluation.
template <class K>
class alignas(64) BlockPass final : public KmadBlockJob {
 public:
  explicit BlockPass(KmadContext* c) : c_(c), k_(c) {
    own_ = {c->own.luma, c->own.chroma2, c->own.chroma1, c->own.stride, c->own_cstride};
    before_ = {c->before.luma, c->before.chroma2, c->before.chroma1, c->before.stride,
               c->before_cstride};
    after_ = {c->after.luma, c->after.chroma2, c->after.chroma1, c->after.stride,
              c->after_cstride};
    work_ = {c->work, c->work_c1, c->work_c2, c->luma_pitch, c->chroma_pitch};
    sx_ = c->step12_x ? 12 : 8;
    sy_ = c->step12_y ? 6 : 4;
  }

  // Activity, the symmetric search, the backward search with its row costs
  // (they decide whether the forward search runs) and the forward search.
  void Search(int r, int col) override {
    const int across = c_->blocks_across;
    const int idx = r * across + col;
    KmadBlock& b = c_->blocks[idx];
    KmadBlockVectors& v = c_->block_vectors[idx];
    const KmadBlockVectors* left = col > 0 ? &c_->block_vectors[idx - 1] : nullptr;
    const KmadBlockVectors* up = r > 0 ? &c_->block_vectors[idx - across] : nullptr;
    const int mm = c_->motion_map[idx];
    Place(r, col);

    const int activity = k_.Activity(L(own_, g_.x, g_.y), own_.ls, C1(own_, g_.cx, g_.cy),
                                     C2(own_, g_.cx, g_.cy), own_.cs);
    b.activity = activity;

    if (!before_.luma) {  // no neighbouring field at all: spatial only
      b.confidence = 0;
      b.sym_vx = b.sym_vy = 0;
      b.back_vx = b.back_vy = 0;
      b.fwd_vx = b.fwd_vy = -1;
      b.spatial_mask = 0xFF;
      b.chroma_mask = 0x0F;
      for (int k = 0; k < 8; ++k) {
        b.row_offset[k] = 0;
        b.row_source[k] = 1;
      }
      for (int j = 0; j < 4; ++j) b.chroma_source[j] = 1;
      Publish(b, &v);
      return;
    }

    // Symmetric search.
    int confidence = 0, svx = 0, svy = 0;
    if (c_->has_after && activity >= 100) {
      Best s = {kNoCost, 0, 0};
      EvalSymmetric(s, 0, 0);
      s.best -= 50 + 16 * Min(mm, 5);
      const KmadBlockVectors* neigh[2] = {left, up};
      for (const KmadBlockVectors* n : neigh) {
        if (s.best > 50 && n && n->confidence > 0 && (n->sym_vx != 0 || n->sym_vy != 0))
          EvalSymmetric(s, n->sym_vx, n->sym_vy);
      }
      if (s.best > 50)
        kmad_PatternSearch(kKmadEightNeighbours, 8, &s.vx, &s.vy,
                           [&](int vx, int vy) { return EvalSymmetric(s, vx, vy); });
      svx = s.vx;
      svy = s.vy;
      confidence = activity / Max(s.best, 500);
    }
    const int sym_zero = svx == 0 && svy == 0;

    // The left and upper blocks' vectors of one side, as search candidates.
    int neigh[2][2];
    auto neighbours = [&](int32_t KmadBlockVectors::*vx, int32_t KmadBlockVectors::*vy) {
      int n = 0;
      for (const KmadBlockVectors* nb : {left, up})
        if (nb) {
          neigh[n][0] = nb->*vx;
          neigh[n++][1] = nb->*vy;
        }
      return n;
    };

    // Backward search.
    int n = neighbours(&KmadBlockVectors::back_vx, &KmadBlockVectors::back_vy);
    int vx, vy;
    OneSided(before_, svx, svy, neigh, n, sym_zero, activity, mm, &confidence, &vx, &vy);
    b.back_vx = vx;
    b.back_vy = vy;
    RowCosts(before_, vx, vy, confidence, b.row_offset, b.row_cost, b.chroma_cost);
    for (int k = 0; k < 8; ++k) b.row_source[k] = 1;
    for (int j = 0; j < 4; ++j) b.chroma_source[j] = 1;

    // Forward search, only where the field before leaves rows unexplained.
    b.fwd_vx = b.fwd_vy = -1;
    if (NeedsForward(b)) {
      n = neighbours(&KmadBlockVectors::fwd_vx, &KmadBlockVectors::fwd_vy);
      OneSided(after_, -svx, -svy, neigh, n, sym_zero, activity, mm, &confidence, &vx, &vy);
      b.fwd_vx = vx;
      b.fwd_vy = vy;
    }
    b.sym_vx = svx;
    b.sym_vy = svy;
    b.confidence = confidence;
    Publish(b, &v);
  }

  // The forward row costs, the second temporal measure, the spatial costs,
  // the masks and the motion map.
  void Finish(int r, int col) override {
    const int idx = r * c_->blocks_across + col;
    KmadBlock& b = c_->blocks[idx];
    if (before_.luma) {
      Place(r, col);
      Decide(r, b, c_->motion_map[idx]);
    }
    b.spatial_mask = kmad_CleanMask(b.spatial_mask, 8);
    b.chroma_mask = kmad_CleanMask(b.chroma_mask, 4);
    c_->motion_map[idx] = (b.sym_vx == 0 && b.sym_vy == 0) ? b.confidence : 0;
  }

 private:
  const uint8_t* L(const Field& f, int x, int y) const { return f.luma + y * f.ls + x; }
  const uint8_t* C1(const Field& f, int cx, int cy) const { return f.c1 + cy * f.cs + cx; }
  const uint8_t* C2(const Field& f, int cx, int cy) const {
    return f.c2 ? f.c2 + cy * f.cs + cx : nullptr;
  }
  // Chroma byte column and row of the block moved by a luma vector.
  int ChromaX(int vx) const { return g_.cx + (vx >> 1) * c_->chroma_step; }
  int ChromaY(int vy) const { return g_.cy + (vy >> 1); }

  // The record's vectors and confidence for the neighbours' searches.
  static void Publish(const KmadBlock& b, KmadBlockVectors* v) {
    *v = {b.sym_vx, b.sym_vy, b.back_vx, b.back_vy, b.fwd_vx, b.fwd_vy, b.confidence, 0};
  }

  void Place(int r, int col) {
    g_.x = kmad_BlockX(c_, col);
    g_.y = kmad_BlockY(c_, r);
    g_.cx = g_.x / 2 * c_->chroma_step;
    g_.cy = g_.y >> 1;
    g_.bounds = BoundsOf(r, col);
  }

  Bounds BoundsOf(int r, int col) const {
    const int w16 = c_->width - 16, last = c_->height / 2 - 8;
    const int gx = col * sx_, gy = r * sy_;
    Bounds b = {-gx, w16 - gx, -gy, last - gy};
    // Blocks at the right and bottom edges were moved back inside the picture.
    if (col >= c_->blocks_across - 2) {
      b.vx_lo += 16;
      if (b.vx_hi < 0) b.vx_hi = 0;
    }
    if (r >= c_->blocks_down - 2) {
      b.vy_lo += 8;
      if (b.vy_hi < 0) b.vy_hi = 0;
    }
    // Never leave the planes, and always allow the zero vector (tiny pictures
    // would otherwise have an empty range).
    b.vx_lo = Min(Max(b.vx_lo, -g_.x), 0);
    b.vx_hi = Max(Min(b.vx_hi, w16 - g_.x), 0);
    b.vy_lo = Min(Max(b.vy_lo, -g_.y), 0);
    b.vy_hi = Max(Min(b.vy_hi, last - g_.y), 0);
    return b;
  }

  // Symmetric candidate between the fields before (moved by v) and after
  // (moved by -v), with a penalty on long and vertical vectors.
  bool EvalSymmetric(Best& s, int vx, int vy) {
    if (!g_.bounds.Inside(vx, vy) || !g_.bounds.Inside(-vx, -vy)) return false;
    const int penalty = 16 * (abs(vx) + abs(vy) + (vy != 0 ? 4 : 0));
    const int bound = s.best - penalty;
    if (bound <= 0) return false;
    const int luma = k_.LumaCost(L(before_, g_.x + vx, g_.y + vy), before_.ls,
                                 L(after_, g_.x - vx, g_.y - vy), after_.ls, bound);
    if (luma >= bound) return false;
    const int bx = ChromaX(vx), by = ChromaY(vy), ax = ChromaX(-vx), ay = ChromaY(-vy);
    const int total = luma + penalty +
                      k_.ChromaCost(C1(before_, bx, by), C2(before_, bx, by), before_.cs,
                                    C1(after_, ax, ay), C2(after_, ax, ay), after_.cs,
                                    bound - luma);
    if (total >= s.best) return false;
    s = {total, vx, vy};
    return true;
  }

  // One-sided candidate: the work field's window against `ref` moved by v.
  // Returns the cost found through `cost` when given (exact whenever it is
  // below the best the evaluation started from).
  bool Eval(Best& s, const Field& ref, int vx, int vy, int* cost = nullptr) {
    if (!g_.bounds.Inside(vx, vy)) return false;
    const int luma = k_.LumaCost(L(work_, g_.x, g_.y), work_.ls, L(ref, g_.x + vx, g_.y + vy),
                                 ref.ls, s.best);
    int total = luma;
    if (luma < s.best) {
      const int rx = ChromaX(vx), ry = ChromaY(vy);
      total += k_.ChromaCost(C1(work_, g_.cx, g_.cy), C2(work_, g_.cx, g_.cy), work_.cs,
                             C1(ref, rx, ry), C2(ref, rx, ry), ref.cs, s.best - luma);
    }
    if (cost) *cost = total;
    if (total >= s.best) return false;
    s = {total, vx, vy};
    return true;
  }

  // Backward (ref = field before) or forward (ref = field after) search of the
  // spatial estimate, from `start` and the neighbours' vectors of that side.
  void OneSided(const Field& ref, int start_vx, int start_vy, const int (*neigh)[2], int n_neigh,
                int sym_is_zero, int activity, int mm, int* confidence, int* out_vx,
                int* out_vy) {
    Best s = {kNoCost, 0, 0};
    int tried[4][2];
    int n_tried = 0;
    bool skip = false;
    if (*confidence > 0) {
      // The first evaluation starts from no best at all: its cost is exact.
      int cost = kNoCost;
      Eval(s, ref, start_vx, start_vy, &cost);
      tried[n_tried][0] = start_vx;
      tried[n_tried++][1] = start_vy;
      if (cost < activity) {
        if (sym_is_zero) s.best -= 500 * *confidence + 200 * mm + Min(activity >> 3, 1000);
      } else {
        *confidence = 0;
      }
      skip = s.best <= 50;
    }
    if (!skip) {
      int cand[3][2] = {{0, 0}};
      int n_cand = 1;
      for (int i = 0; i < n_neigh; ++i) {
        cand[n_cand][0] = neigh[i][0];
        cand[n_cand++][1] = neigh[i][1];
      }
      for (int i = 0; i < n_cand; ++i) {
        bool seen = false;
        for (int j = 0; j < n_tried; ++j)
          if (tried[j][0] == cand[i][0] && tried[j][1] == cand[i][1]) seen = true;
        if (seen) continue;
        Eval(s, ref, cand[i][0], cand[i][1]);
        tried[n_tried][0] = cand[i][0];
        tried[n_tried++][1] = cand[i][1];
      }
      if (s.best > 50) {
        auto eval = [&](int vx, int vy) { return Eval(s, ref, vx, vy); };
        kmad_PatternSearch(kKmadHexagon, 6, &s.vx, &s.vy, eval);
        kmad_PatternSearch(kKmadSmallDiamond, 4, &s.vx, &s.vy, eval);
      }
    }
    *out_vx = s.vx;
    *out_vy = s.vy;
  }

  // Row offsets and costs of a side's vector (and of its horizontal
  // neighbours unless it is a confident zero vector), and its chroma row
  // costs.
  void RowCosts(const Field& ref, int svx, int svy, int confidence, int32_t offset[8],
                int32_t cost[8], int32_t chroma_cost[4]) {
    for (int k = 0; k < 8; ++k) {
      cost[k] = INT_MAX;
      offset[k] = svx;
    }
    const bool still = svx == 0 && svy == 0 && confidence > 0;
    for (int dx = 0; dx < (still ? 1 : 3); ++dx) {
      const int vx = svx + (dx == 0 ? 0 : dx == 1 ? -1 : 1);
      if (!g_.bounds.Inside(vx, svy)) continue;
      int32_t rows[8];
      k_.LumaRowSads(L(work_, g_.x, g_.y), work_.ls, L(ref, g_.x + vx, g_.y + svy), ref.ls, rows);
      for (int k = 0; k < 8; ++k)
        if (rows[k] < cost[k]) {
          cost[k] = rows[k];
          offset[k] = vx;
        }
    }
    const int rx = ChromaX(svx), ry = ChromaY(svy);
    k_.ChromaRowSads(C1(work_, g_.cx, g_.cy), C2(work_, g_.cx, g_.cy), work_.cs, C1(ref, rx, ry),
                     C2(ref, rx, ry), ref.cs, chroma_cost);
  }

  // The forward search runs when a field after exists and a backward row
  // cost (chroma counted twice) is above 12.
  bool NeedsForward(const KmadBlock& b) const {
    if (!c_->has_after) return false;
    int worst = 0;
    for (int k = 0; k < 8; ++k) worst = Max(worst, b.row_cost[k]);
    for (int j = 0; j < 4; ++j) worst = Max(worst, 2 * b.chroma_cost[j]);
    return worst > 12;
  }

  // Which own rows a block row may read around its missing rows: own rows
  // around missing row i are i and i + 1 (own even), i - 1 and i (own odd).
  // Only rows the own field has are read: at the bottom of small pictures a
  // moved-up block row can reach past them.
  struct OwnRows {
    bool even, first_row, last_row;
    int above_off;  // the own row above missing row i is i + above_off
    int rows, chroma_rows;
    bool above_allowed, below_allowed;
  };
  OwnRows OwnRowsOf(int r) const {
    OwnRows o;
    o.even = c_->own_even;
    o.first_row = r == 0;
    o.last_row = r == c_->blocks_down - 1;
    o.above_off = o.even ? 0 : -1;
    o.rows = c_->height / 2;
    o.chroma_rows = o.even ? (c_->chroma_height + 1) / 2 : c_->chroma_height / 2;
    o.above_allowed = o.even || !o.first_row;
    o.below_allowed = !o.even || !o.last_row;
    return o;
  }

  void Decide(int r, KmadBlock& b, int mm) {
    const OwnRows own = OwnRowsOf(r);
    TakeForwardRows(b);
    MeasureAgainstOwnRows(own, b);
    int s_luma[8], s_chroma[4];
    SpatialCosts(own, s_luma, s_chroma);
    SetMasks(b, mm, s_luma, s_chroma);
  }

  // The forward rows that beat the backward ones.
  void TakeForwardRows(KmadBlock& b) {
    if (!NeedsForward(b)) return;
    int32_t offset[8], cost[8], chroma_cost[4];
    RowCosts(after_, b.fwd_vx, b.fwd_vy, b.confidence, offset, cost, chroma_cost);
    for (int k = 0; k < 8; ++k)
      if (cost[k] < b.row_cost[k]) {
        b.row_cost[k] = cost[k];
        b.row_offset[k] = offset[k];
        b.row_source[k] = 2;
      }
    for (int j = 0; j < 4; ++j)
      if (chroma_cost[j] < b.chroma_cost[j]) {
        b.chroma_cost[j] = chroma_cost[j];
        b.chroma_source[j] = 2;
      }
  }

  // Second temporal measure: each row's temporal source against the own rows
  // around the missing row; the lower cost stays.
  void MeasureAgainstOwnRows(const OwnRows& own, KmadBlock& b) {
    for (int k = 0; k < 8; ++k) {
      const Field& f = b.row_source[k] == 1 ? before_ : after_;
      const int vy = b.row_source[k] == 1 ? b.back_vy : b.fwd_vy;
      const uint8_t* t = L(f, g_.x + b.row_offset[k], g_.y + k + vy);
      const int ya = g_.y + k + own.above_off;
      int m = b.row_cost[k];
      if (own.above_allowed && ya >= 0) m = Min(m, k_.LumaRowSad(t, L(own_, g_.x, ya)));
      if (own.below_allowed && ya + 1 < own.rows)
        m = Min(m, k_.LumaRowSad(t, L(own_, g_.x, ya + 1)));
      b.row_cost[k] = m;
    }
    for (int j = 0; j < 4; ++j) {
      const bool fwd = b.chroma_source[j] == 2;
      const Field& f = fwd ? after_ : before_;
      const int tx = ChromaX(fwd ? b.fwd_vx : b.back_vx);
      const int ty = ChromaY(fwd ? b.fwd_vy : b.back_vy) + j;
      const uint8_t* t1 = C1(f, tx, ty);
      const uint8_t* t2 = C2(f, tx, ty);
      const int ya = g_.cy + j + own.above_off;
      int m = b.chroma_cost[j];
      if (own.above_allowed && ya >= 0)
        m = Min(m, k_.ChromaRowSad(t1, t2, C1(own_, g_.cx, ya), C2(own_, g_.cx, ya)));
      if (own.below_allowed && ya + 1 < own.chroma_rows)
        m = Min(m, k_.ChromaRowSad(t1, t2, C1(own_, g_.cx, ya + 1), C2(own_, g_.cx, ya + 1)));
      b.chroma_cost[j] = m;
    }
  }

  // Spatial costs; a missing row with only one own neighbour takes its
  // neighbouring row's value.
  void SpatialCosts(const OwnRows& own, int s_luma[8], int s_chroma[4]) const {
    for (int k = 0; k < 8; ++k) {
      const int ya = g_.y + k + own.above_off;
      const bool lone = (!own.even && own.first_row && k == 0) ||
                        (own.even && own.last_row && k == 7) || ya < 0 || ya + 1 >= own.rows;
      s_luma[k] = lone ? -1 : k_.LumaRowSad(L(own_, g_.x, ya), L(own_, g_.x, ya + 1)) >> 1;
    }
    for (int j = 0; j < 4; ++j) {
      const int ya = g_.cy + j + own.above_off;
      const bool lone = (!own.even && own.first_row && j == 0) ||
                        (own.even && own.last_row && j == 3) || ya < 0 ||
                        ya + 1 >= own.chroma_rows;
      s_chroma[j] = lone ? -1
                         : k_.ChromaRowSad(C1(own_, g_.cx, ya), C2(own_, g_.cx, ya),
                                           C1(own_, g_.cx, ya + 1), C2(own_, g_.cx, ya + 1)) >>
                               1;
    }
    FillLoneRows(s_luma, 8);
    FillLoneRows(s_chroma, 4);
  }

  // The rows that take the spatial estimate rather than the temporal one.
  void SetMasks(KmadBlock& b, int mm, const int s_luma[8], const int s_chroma[4]) const {
    const int confidence = b.confidence;
    const int sym_zero = b.sym_vx == 0 && b.sym_vy == 0;
    int t_sum = 0, s_sum = 0;
    for (int k = 0; k < 8; ++k) {
      t_sum += b.row_cost[k];
      s_sum += s_luma[k];
    }
    for (int j = 0; j < 4; ++j) {
      t_sum += b.chroma_cost[j];
      s_sum += s_chroma[j];
    }
    uint32_t mask = 0, cmask = 0;
    if (confidence == 0 && (b.activity < t_sum || s_sum < t_sum)) {
      mask = 0xFF;
      cmask = 0x0F;
    } else if (confidence != 0 && (confidence < 2 || s_sum < 100)) {
      // A weak symmetric match is not trusted. Blocks without one (flat, or
      // at the end of the stream) were judged by the line above instead.
      mask = 0xFF;
      cmask = 0x0F;
    } else {
      const int bias = sym_zero ? 16 * (mm + 2 * confidence) : 0;
      const int floor = sym_zero ? 30 : INT_MIN;
      for (int k = 0; k < 8; ++k)
        if (2 * s_luma[k] < Max(b.row_cost[k] - bias, floor)) mask |= 1u << k;
      for (int j = 0; j < 4; ++j)
        if (2 * s_chroma[j] < Max(b.chroma_cost[j] - bias, floor)) cmask |= 1u << j;
    }
    b.spatial_mask = mask;
    b.chroma_mask = cmask;
  }

  KmadContext* c_;
  K k_;
  Field own_, before_, after_, work_;
  int sx_, sy_;
  BlockGeometry g_;
};

// One job per worker, then the wavefront.
template <class K>
void RunBlockPass(KmadContext* c) {
  const int n = kmad_WavefrontWorkers(c);
  std::vector<BlockPass<K>> passes;
  passes.reserve(n);
  KmadBlockJob* jobs[kKmadMaxWorkers];
  for (int i = 0; i < n; ++i) {
    passes.emplace_back(c);
    jobs[i] = &passes.back();
  }
  kmad_RunWavefront(c, jobs, n);
}

}  // namespace kmad_pass

}  // namespace
