#include "interp/runtime/motion_search.h"

#include <string.h>

namespace {

enum Kind { kSpatial = 0, kUpdate = 1, kTemporal = 2, kZero = 3 };

// The cost includes the penalty of the kind, so the plain SAD can be recovered by subtracting it.
struct Candidate {
  MotionVectorEntry v;
  int32_t cost;
  int32_t kind;
};

inline int32_t Min0(int32_t a) { return a < 0 ? a : 0; }

// Per-search constants and the geometry of one block.
struct Search {
  const SadKernel* cost;  // motion cost table of the call
  const uint8_t* later;
  const uint8_t* earlier;
  int32_t stride;
  int32_t bs, lg;
  int32_t xmax, ymax;  // quarter pixels
  int32_t penalty[4];
};

// Keeps the displaced block inside the picture: its position in quarter pixels
// lands in [0, XMAX] x [0, YMAX].
inline MotionVectorEntry Clamp(const Search& s, MotionVectorEntry v, int32_t gx, int32_t gy) {
  int32_t x = v.x, y = v.y;
  // At most one correction applies per axis. With xmax 400, a block at 380 and x = 30 overshoots
  // by 10, so x becomes 20; a block at 8 with x = -12 gets x = -8 and lands on 0.
  x = x + Min0(s.xmax - (gx + x)) - Min0(gx + x);
  y = y + Min0(s.ymax - (gy + y)) - Min0(gy + y);
  v.x = int16_t(x);
  v.y = int16_t(y);
  return v;
}

inline int32_t Sad(const Search& s, const uint8_t* cur, intptr_t block_offset, MotionVectorEntry v,
                   int32_t threshold) {
  const int32_t x = v.x, y = v.y;
  // The arithmetic shift rounds down and the mask supplies the rest: x = -5 gives pixel -2 and
  // phase 3, as -8 + 3 = -5. With y = 6 the kernel index is 4 * 3 + 2 = 14.
  const uint8_t* ref = s.earlier + block_offset + intptr_t(y >> 2) * s.stride + (x >> 2);
  return s.cost[4 * (x & 3) + (y & 3)](cur, ref, s.stride, threshold);
}

// Row and column may be negative or past the interior, which is how the margins are reached.
inline MotionVectorEntry& At(const MotionFieldRecord* rec, int32_t r, int32_t c) {
  return rec->field[r * rec->stride_b + c];
}

// Row r - 2 is final as soon as raw row r exists: the border rows and columns
// are copied, the rest is the median of the raw neighbourhood.
void BorderAndMedian(const MotionFieldRecord* raw, MotionFieldRecord* cur, int32_t m) {
  const int32_t wb = cur->width_b, hb = cur->height_b;
  if (m == 0 || m == hb - 1) {
    const int32_t copy_row = m == 0 ? -1 : hb;
    for (int32_t c = 0; c < wb; ++c) {
      At(cur, m, c) = At(raw, m, c);
      At(cur, copy_row, c) = At(raw, m, c);
    }
    return;
  }
  At(cur, m, -1) = At(cur, m, 0) = At(raw, m, 0);
  for (int32_t c = 1; c <= wb - 2; ++c) TweenerVectorMedian3x3(raw, cur, c, m);
  At(cur, m, wb - 1) = At(cur, m, wb) = At(raw, m, wb - 1);
}

// The measured candidates of one block: each chain's best, and the zero
// vector's plain SAD.
struct BlockCandidates {
  Candidate best[2];
  int32_t sadz;
};

// Measures one block's candidates for both chains: the zero vector, each
// chain's spatial prediction `sp`, its random update `up` and its temporal
// prediction `tp`. A chain clearly worse than the other takes over the other's
// spatial prediction; each later candidate is measured only as far as the
// chain's best so far.
BlockCandidates EvaluateBlock(const Search& s, const uint8_t* block, intptr_t block_offset,
                              const MotionVectorEntry sp[2], const MotionVectorEntry up[2],
                              const MotionVectorEntry tp[2]) {
  const MotionVectorEntry zero = {0, 0, 0};
  BlockCandidates out;
  out.sadz = Sad(s, block, block_offset, zero, 0x7FFFFFFF);
  const int32_t cz = out.sadz + s.penalty[kZero];
  int32_t cs[2] = {Sad(s, block, block_offset, sp[0], cz) + s.penalty[kSpatial],
                   Sad(s, block, block_offset, sp[1], cz) + s.penalty[kSpatial]};
  MotionVectorEntry spx[2] = {sp[0], sp[1]};
  if (cs[0] > cs[1] + s.penalty[kUpdate]) {
    spx[0] = sp[1];
    cs[0] = cs[1];
  } else if (cs[1] > cs[0] + s.penalty[kUpdate]) {
    spx[1] = sp[0];
    cs[1] = cs[0];
  }
  for (int i = 0; i < 2; ++i) {
    Candidate& best = out.best[i];
    best = cz < cs[i] ? Candidate{zero, cz, kZero} : Candidate{spx[i], cs[i], kSpatial};
    const Candidate tries[2] = {{up[i], 0, kUpdate}, {tp[i], 0, kTemporal}};
    for (const Candidate& t : tries) {
      const int32_t value = Sad(s, block, block_offset, t.v, best.cost) + s.penalty[t.kind];
      if (value < best.cost) best = Candidate{t.v, value, t.kind};
    }
  }
  return out;
}

}  // namespace

// Quarter-pixel steps in three sizes: a quarter pixel, a full pixel, and 4 pixels across by 3
// down.
const MotionVectorEntry UpdateVectorBase[24] = {
    {-1, -1, 0},  {-1, 0, 0},  {-1, 1, 0},  {0, -1, 0},  {0, 1, 0},   {1, -1, 0},
    {1, 0, 0},    {1, 1, 0},   {-4, -4, 0}, {-4, 0, 0},  {-4, 4, 0},  {0, -4, 0},
    {0, 4, 0},    {4, -4, 0},  {4, 0, 0},   {4, 4, 0},   {-16, -12, 0}, {-16, 0, 0},
    {-16, 12, 0}, {0, -12, 0}, {0, 12, 0},  {16, -12, 0}, {16, 0, 0},  {16, 12, 0},
};

MotionVectorEntry UpdateVectorTable[256];

void TweenerBuildUpdateVectorTable() {
  UpdateVectorTable[0] = UpdateVectorBase[0];
  uint32_t s = 42;
  for (int i = 1; i <= 255; ++i) {
    // Doubling modulo the polynomial 0x11D visits each nonzero byte once in 255 steps (42, 84,
    // 168, 77, ...), so the loop fills entries 1 to 255. Zero is never reached, hence its separate
    // assignment.
    s = ((s << 1) ^ ((s & 0x80) ? 0x11Du : 0u)) & 0xFFu;
    UpdateVectorTable[s] = UpdateVectorBase[i % 24];
  }
}

TweenerPenalties TweenerMotionPenalties(int32_t p) {
  // Multiplies before dividing to keep the fraction's effect: 64 pixels give 130, 65, 130, 261 and
  // 3200.
  return {p * 2040 / 1000, p * 1020 / 1000, p * 2040 / 1000, p * 4080 / 1000, 50 * p};
}

// Picks the neighbour with the smallest sum of squared distances to all nine, so the result is an
// existing vector: one (40, 0) among eight zeros scores 12800 against 1600 and loses. Ties keep
// the first, column by column. The output must be a different field, since later medians still
// read the raw neighbours.
void TweenerVectorMedian3x3(const MotionFieldRecord* raw, MotionFieldRecord* out, int32_t column,
                            int32_t row) {
  const int32_t stride = raw->stride_b;
  MotionVectorEntry n[9];
  for (int i = 0; i < 9; ++i) n[i] = raw->field[(row - 1 + i % 3) * stride + column - 1 + i / 3];
  int best = 0;
  int32_t best_d = 0;
  for (int i = 0; i < 9; ++i) {
    uint32_t d = 0;
    for (int j = 0; j < 9; ++j) {
      const int32_t dx = int16_t(n[i].x - n[j].x), dy = int16_t(n[i].y - n[j].y);
      // Two squares of 16-bit differences can add up to 2^31, so the sum is unsigned.
      d += uint32_t(dx * dx) + uint32_t(dy * dy);
    }
    if (i == 0 || int32_t(d) < best_d) {
      best = i;
      best_d = int32_t(d);
    }
  }
  out->field[row * stride + column] = n[best];
}

void TweenerEstimateMotion(TweenerContext* ctx) {
  MotionFieldRecord* cur = ctx->cur_record;
  const MotionFieldRecord* prev = ctx->prev_record;
  MotionFieldRecord* raw = ctx->raw_record;
  const int32_t wb = cur->width_b, hb = cur->height_b;

  Search s;
  s.cost = TweenerDspSadTable(ctx->active, kDspMotionCostCall);
  s.later = ctx->later_planes[0];
  s.earlier = ctx->earlier_planes[0];
  s.stride = ctx->src_stride;
  s.bs = cur->blockwidth;
  s.lg = cur->log2_bh;
  s.xmax = 4 * cur->max_x;
  s.ymax = 4 * cur->max_y;
  const TweenerPenalties pen = TweenerMotionPenalties(cur->block_pixels);
  s.penalty[kSpatial] = pen.spatial;
  s.penalty[kUpdate] = pen.update;
  s.penalty[kTemporal] = pen.temporal;
  s.penalty[kZero] = pen.zero;

  cur->sum_SAD = cur->num_bad_blocks = cur->num_mode1 = 0;
  uint32_t cost_sum = 0;
  MotionVectorEntry* scratch = ctx->row_scratch;  // pair c at [2c], [2c + 1]
  memset(scratch, 0, sizeof(MotionVectorEntry) * 2 * size_t(wb));
  uint32_t rnd = ctx->random_state;
  const MotionVectorEntry zero = {0, 0, 0};

  for (int32_t r = 0; r <= hb + 1; ++r) {
    if (r >= 2) BorderAndMedian(raw, cur, r - 2);
    if (r >= hb) continue;
    MotionVectorEntry previous[2] = {zero, zero};  // the chains' results of block c - 1
    const int32_t gy = (r << s.lg) * 4;
    for (int32_t c = 0; c < wb; ++c) {
      const int32_t gx = (c << s.lg) * 4;
      const intptr_t block_offset = intptr_t(r * s.bs) * s.stride + c * s.bs;
      const uint8_t* block = s.later + block_offset;

      MotionVectorEntry sp[2] = {Clamp(s, scratch[2 * (c - 1)], gx, gy),
                                 Clamp(s, scratch[2 * (c + 1) + 1], gx, gy)};
      scratch[2 * (c - 1)] = previous[0];
      scratch[2 * (c - 1) + 1] = previous[1];

      MotionVectorEntry up[2];
      for (int i = 0; i < 2; ++i) {
        const MotionVectorEntry& step = UpdateVectorTable[(rnd + (i ? 42u : 0u)) & 255u];
        MotionVectorEntry u = {int16_t(sp[i].x + step.x), int16_t(sp[i].y + step.y), 0};
        up[i] = Clamp(s, u, gx, gy);
      }
      const MotionVectorEntry tp[2] = {Clamp(s, At(prev, r + 2, c + 2), gx, gy),
                                       Clamp(s, At(prev, r + 2, c - 2), gx, gy)};

      const BlockCandidates m = EvaluateBlock(s, block, block_offset, sp, up, tp);
      const Candidate* best = m.best;
      const int32_t sadz = m.sadz;

      const Candidate& choice = best[0].cost < best[1].cost ? best[0] : best[1];
      // The zero vector wins whenever it is at least as good as the choice's
      // own SAD, penalty aside.
      const bool prefer_zero = sadz <= choice.cost - s.penalty[choice.kind];
      At(raw, r, c) = prefer_zero ? zero : choice.v;
      cost_sum += uint32_t(choice.cost);
      if (choice.cost > pen.bad_block_limit) ++cur->num_bad_blocks;
      rnd = rnd * 1664525u + 1013904223u;
      previous[0] = best[0].v;
      previous[1] = best[1].v;
    }
    scratch[2 * (wb - 1)] = previous[0];
    scratch[2 * (wb - 1) + 1] = previous[1];
  }
  cur->sum_SAD = int32_t(cost_sum);
  ctx->random_state = rnd;
}
