// The recursive motion search: the update table, the vector median, which
// pairs are searched how often, border copies, the choice on flat pictures,
// convergence on pans of a texture, and agreement across kernel sets.
#include <gtest/gtest.h>

#include <cstdlib>

#include "interp/runtime/motion_search.h"
#include "tweener_fixture.h"

namespace {

using namespace tweentest;

constexpr uint32_t kMmx = 1u << 23;

uint32_t Lcg(uint32_t r, int steps) {
  for (int i = 0; i < steps; ++i) r = r * 1664525u + 1013904223u;
  return r;
}

MotionVectorEntry& At(const MotionFieldRecord* rec, int r, int c) { return rec->field[r * rec->stride_b + c]; }

bool Same(const MotionVectorEntry& a, const MotionVectorEntry& b) { return a.x == b.x && a.y == b.y && a.aux == b.aux; }

// Motion only: no output picture, no callbacks.
TweenerResult Estimate(TweenerContext* ctx, Picture& later, Picture& earlier, int32_t index) {
  return Tweener_Process(ctx, &later.desc, &earlier.desc, nullptr, 0, 0, index, 0, 0);
}

TEST(TweenerMotion, UpdateVectorTable) {
  Context ctx(Tweener_Create(64, 48, 0, 0, 1, nullptr, nullptr));  // builds the table once
  struct Pick {
    int entry, x, y;
  } picks[] = {{0, -1, -1}, {42, 4, 4}, {95, -4, 0}, {137, 0, -12}};
  for (const Pick& p : picks) {
    EXPECT_EQ(UpdateVectorTable[p.entry].x, p.x) << p.entry;
    EXPECT_EQ(UpdateVectorTable[p.entry].y, p.y) << p.entry;
  }
  // The generator's first visits take base entries 1, 2, 3, ...
  const int first[] = {84, 168, 77, 154, 41, 82, 164, 85};
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Same(UpdateVectorTable[first[i]], UpdateVectorBase[i + 1])) << first[i];
  int uses[24] = {};
  for (const MotionVectorEntry& e : UpdateVectorTable) {
    EXPECT_EQ(e.aux, 0u);
    for (int b = 0; b < 24; ++b) uses[b] += Same(e, UpdateVectorBase[b]);
  }
  for (int b = 0; b < 24; ++b) EXPECT_EQ(uses[b], b < 16 ? 11 : 10) << b;
}

// A 3x3 field of raw entries around (1, 1) of a small record.
struct Neighbourhood {
  std::vector<MotionVectorEntry> raw_cells = std::vector<MotionVectorEntry>(3 * 64), out_cells = raw_cells;
  MotionFieldRecord raw{}, out{};
  Neighbourhood() {
    raw.field = raw_cells.data();
    out.field = out_cells.data();
    raw.stride_b = out.stride_b = 64;
  }
  // Numbered column by column: entry i is row i % 3, column i / 3.
  MotionVectorEntry& operator[](int i) { return raw_cells[(i % 3) * 64 + i / 3]; }
  MotionVectorEntry Run() {
    TweenerVectorMedian3x3(&raw, &out, 1, 1);
    return out_cells[64 + 1];
  }
};

// The reference: the entry whose summed squared distance (16-bit wrapped
// differences, 32-bit wrapped sum, signed compare) is least, lowest first.
MotionVectorEntry ReferenceMedian(Neighbourhood& n) {
  int best = 0;
  int32_t best_d = INT32_MAX;
  for (int i = 0; i < 9; ++i) {
    uint32_t d = 0;
    for (int j = 0; j < 9; ++j) {
      const int dx = int16_t(n[i].x - n[j].x), dy = int16_t(n[i].y - n[j].y);
      d += uint32_t(dx * dx + dy * dy);
    }
    if (int32_t(d) < best_d) best_d = int32_t(d), best = i;
  }
  return n[best];
}

TEST(TweenerMotion, VectorMedian) {
  Neighbourhood equal;
  for (int i = 0; i < 9; ++i) equal[i] = {3, -2, uint32_t(100 + i)};
  EXPECT_EQ(equal.Run().aux, 100u) << "ties go to entry 0, with its aux";

  Neighbourhood outlier;
  for (int i = 0; i < 9; ++i) outlier[i] = {5, 5, uint32_t(i)};
  outlier[4] = {-40, 9, 4};
  EXPECT_EQ(outlier.Run().aux, 0u) << "the centre gives way to column c - 1, row r - 1";

  // Least summed squares is the vector nearest the mean (68 / 9 here), not
  // the middle value: the first 4 (entry 4) beats every 3.
  Neighbourhood spread;
  const int16_t xs[9] = {0, 2, 100, 3, 4, -50, 3, 2, 4};
  for (int i = 0; i < 9; ++i) spread[i] = {xs[i], 0, uint32_t(i)};
  EXPECT_EQ(spread.Run().aux, 4u);

  std::srand(5);
  for (int trial = 0; trial < 200; ++trial) {
    Neighbourhood n;
    const int range = trial < 100 ? 16 : 65536;  // the second half wraps
    for (int i = 0; i < 9; ++i)
      n[i] = {int16_t(std::rand() % range - range / 2), int16_t(std::rand() % range - range / 2), uint32_t(i)};
    EXPECT_EQ(n.Run().aux, ReferenceMedian(n).aux) << trial;
  }
}

// Which calls search and how often: each search steps the random state once
// per block, from 0 after a reset.
TEST(TweenerMotion, PairIndexDecidesThePasses) {
  Context ctx(Tweener_Create(96, 64, 0, 0, 1, nullptr, nullptr));
  Picture a(96, 64), b(96, 64);
  const int blocks = 12 * 8;
  ASSERT_EQ(Estimate(ctx.get(), a, b, 5), TWEENER_OK);
  EXPECT_EQ(ctx->random_state, Lcg(0, 2 * blocks));
  EXPECT_EQ(ctx->record_pool->count, 4) << "the first rotation takes two records";
  EXPECT_EQ(ctx->last_index, 5);
  ASSERT_EQ(Estimate(ctx.get(), a, b, 5), TWEENER_OK);
  EXPECT_EQ(ctx->random_state, Lcg(0, 2 * blocks));
  ASSERT_EQ(Estimate(ctx.get(), a, b, 6), TWEENER_OK);
  EXPECT_EQ(ctx->random_state, Lcg(0, 3 * blocks));
  ASSERT_EQ(Estimate(ctx.get(), a, b, 8), TWEENER_OK);
  EXPECT_EQ(ctx->random_state, Lcg(0, 2 * blocks)) << "a jump resets and searches twice";
  ASSERT_EQ(Estimate(ctx.get(), a, b, 0), TWEENER_OK);
  EXPECT_EQ(ctx->random_state, Lcg(0, 2 * blocks)) << "so does a step back";
  EXPECT_EQ(ctx->record_pool->count, 4);
}

// Flat pictures make every SAD 0: each chain's best is its update, chain 1
// wins the tie, and the zero preference stores (0, 0); the cost is the
// update penalty per block.
TEST(TweenerMotion, FlatPairGivesZeroField) {
  struct Case {
    int w, h, penalty;
  } cases[] = {{96, 64, 65}, {736, 592, 261}};
  for (const Case& c : cases) {
    for (uint32_t mask : {0u, ~0u}) {
      SCOPED_TRACE(testing::Message() << c.w << " mask " << mask);
      Context ctx(Tweener_Create(c.w, c.h, 0, mask, 1, nullptr, nullptr));
      Picture a(c.w, c.h), b(c.w, c.h);
      a.Fill(77);
      b.Fill(77);
      ASSERT_EQ(Estimate(ctx.get(), a, b, 0), TWEENER_OK);
      const MotionFieldRecord* cur = ctx->cur_record;
      for (int r = -1; r <= cur->height_b + 1; ++r)
        for (int col = -2; col <= cur->width_b + 1; ++col) ASSERT_TRUE(Same(At(cur, r, col), {0, 0, 0})) << r << "," << col;
      EXPECT_EQ(cur->sum_SAD, c.penalty * cur->width_b * cur->height_b);
      EXPECT_EQ(cur->num_bad_blocks, 0);
      EXPECT_EQ(cur->num_mode1, 0);
    }
  }
}

// A cost table in which every vector costs the same, k. Then the zero cost
// loses to the spatial one, the update wins with k + 65, chain 1 takes the
// tie, and zero is stored because the zero SAD equals the choice's own. A
// block at exactly 50 x 64 is not a bad block; one more is.
template <int K>
int32_t ConstantCost(const uint8_t*, const uint8_t*, int32_t, int32_t) {
  return K;
}

TEST(TweenerMotion, EqualCostsAndTheBadBlockLimit) {
  struct Case {
    SadKernel kernel;
    int32_t per_block;
    bool bad;
  } cases[] = {{ConstantCost<3135>, 3200, false}, {ConstantCost<3136>, 3201, true}};
  for (const Case& c : cases) {
    Context ctx(Tweener_Create(96, 64, 0, 0, 1, nullptr, nullptr));
    SadKernel table[16];
    for (SadKernel& k : table) k = c.kernel;
    for (int s = kDspMotionCostFull; s <= kDspMotionCostQuarter; ++s) ctx->active.slot[s] = table;
    Picture a(96, 64), b(96, 64);
    ASSERT_EQ(Estimate(ctx.get(), a, b, 0), TWEENER_OK);
    const MotionFieldRecord* cur = ctx->cur_record;
    const int blocks = cur->width_b * cur->height_b;
    EXPECT_EQ(cur->sum_SAD, c.per_block * blocks);
    EXPECT_EQ(cur->num_bad_blocks, c.bad ? blocks : 0);
    for (int r = 0; r < cur->height_b; ++r)
      for (int col = 0; col < cur->width_b; ++col) EXPECT_TRUE(Same(At(cur, r, col), {0, 0, 0}));
  }
}

// Every kernel call of a search, with the candidate vector read back from
// the pointers it was given, under a cost of k for every vector.
struct CallLog {
  const uint8_t *later, *earlier;
  int32_t stride, k;
  struct Call {
    int x, y;
    int32_t threshold;
  };
  std::vector<Call> calls;
};
CallLog g_log;

template <int P>
int32_t LoggedCost(const uint8_t* cur, const uint8_t* ref, int32_t stride, int32_t threshold) {
  const ptrdiff_t d = (ref - g_log.earlier) - (cur - g_log.later);  // iy * stride + ix
  const int iy = int((d + stride / 2 + 64 * stride) / stride) - 64;
  const int ix = int(d - ptrdiff_t(iy) * stride);
  g_log.calls.push_back({4 * ix + (P >> 2), 4 * iy + (P & 3), threshold});
  return g_log.k;
}

// The first two blocks after a reset: seven calls each in the order zero,
// two spatial, then update and temporal of chain 0 and of chain 1, each
// bounded by what it has to beat; update entries 0 and 42, then 95 and 137,
// clamped at the picture's top and left.
TEST(TweenerMotion, CandidatesOfTheFirstBlocks) {
  Context ctx(Tweener_Create(96, 64, 0, 0, 1, nullptr, nullptr));
  Picture a(96, 64), b(96, 64);
  g_log = CallLog{a.desc.plane[0], b.desc.plane[0], 96, 1000, {}};
  static const SadKernel table[16] = {LoggedCost<0>,  LoggedCost<1>,  LoggedCost<2>,  LoggedCost<3>,
                                      LoggedCost<4>,  LoggedCost<5>,  LoggedCost<6>,  LoggedCost<7>,
                                      LoggedCost<8>,  LoggedCost<9>,  LoggedCost<10>, LoggedCost<11>,
                                      LoggedCost<12>, LoggedCost<13>, LoggedCost<14>, LoggedCost<15>};
  for (int s = kDspMotionCostFull; s <= kDspMotionCostQuarter; ++s) ctx->active.slot[s] = table;
  ASSERT_EQ(Estimate(ctx.get(), a, b, 0), TWEENER_OK);  // the first of two passes starts fresh
  ASSERT_GE(g_log.calls.size(), 14u);
  const int k = 1000, max = 0x7FFFFFFF;
  // {x, y, threshold}: zero, S0, S1, U0, T0, U1, T1. Every vector costs k,
  // so each chain's update (k + 65) beats its spatial start (k + 130).
  const CallLog::Call want[14] = {
      {0, 0, max}, {0, 0, k + 261}, {0, 0, k + 261}, {0, 0, k + 130}, {0, 0, k + 65}, {4, 4, k + 130}, {0, 0, k + 65},
      {0, 0, max}, {0, 0, k + 261}, {0, 0, k + 261}, {-4, 0, k + 130}, {0, 0, k + 65}, {0, 0, k + 130}, {0, 0, k + 65},
  };
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(g_log.calls[i].x, want[i].x) << "call " << i;
    EXPECT_EQ(g_log.calls[i].y, want[i].y) << "call " << i;
    EXPECT_EQ(g_log.calls[i].threshold, want[i].threshold) << "call " << i;
  }
  EXPECT_EQ(g_log.calls.size(), 7u * 12 * 8 * 2) << "two passes after the reset";
}

// A pair whose later picture is the earlier one moved by -v, sampled with
// the kernels' own bilinear rule, so that the block at g in the later
// picture equals the earlier picture at g + v exactly.
struct Pan {
  int w, h;
  Picture earlier, later;
  Pan(int width, int height, int vx, int vy, uint32_t seed) : w(width), h(height), earlier(width, height), later(width, height) {
    const int m = 8 + (std::abs(vx) + std::abs(vy)) / 4;
    const int tw = w + 2 * m, th = h + 2 * m;
    const std::vector<uint8_t> t = Texture(tw, th, seed);
    auto T = [&](int x, int y) { return int(t[size_t(y + m) * tw + x + m]); };
    const int fx = vx & 3, fy = vy & 3, ix = vx >> 2, iy = vy >> 2;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        *earlier.Luma(x, y) = uint8_t(T(x, y));
        const int X = x + ix, Y = y + iy;
        const int s = (4 - fx) * (4 - fy) * T(X, Y) + fx * (4 - fy) * T(X + 1, Y) + (4 - fx) * fy * T(X, Y + 1) +
                      fx * fy * T(X + 1, Y + 1);
        *later.Luma(x, y) = uint8_t((s + 8) >> 4);
      }
  }
};

// Repeated searches on a pan converge to its vector on every block whose
// displaced window lies inside the picture and whose median neighbourhood
// does too.
TEST(TweenerMotion, PanConvergesToItsVector) {
  struct Case {
    int w, h, vx, vy;
  } cases[] = {{192, 128, -8, -4}, {192, 128, 12, 4}, {192, 128, -5, 3}, {192, 128, 6, -7}, {768, 608, -9, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " v " << c.vx << "," << c.vy);
    Pan pan(c.w, c.h, c.vx, c.vy, 3);
    Context ctx(Tweener_Create(c.w, c.h, 0, 0, 1, nullptr, nullptr));
    for (int i = 0; i < 12; ++i) ASSERT_EQ(Estimate(ctx.get(), pan.later, pan.earlier, i), TWEENER_OK);
    const MotionFieldRecord* cur = ctx->cur_record;
    const int bs = cur->blockwidth;
    int wrong = 0, checked = 0;
    for (int r = 1; r < cur->height_b - 1; ++r)
      for (int col = 1; col < cur->width_b - 1; ++col) {
        // Skip blocks next to one whose displaced window leaves the picture.
        bool inside = true;
        for (int dr = -1; dr <= 1; ++dr)
          for (int dc = -1; dc <= 1; ++dc) {
            const int gx = 4 * (col + dc) * bs + c.vx, gy = 4 * (r + dr) * bs + c.vy;
            inside &= gx >= 0 && gy >= 0 && gx <= 4 * cur->max_x && gy <= 4 * cur->max_y;
          }
        if (!inside) continue;
        ++checked;
        const MotionVectorEntry& v = At(cur, r, col);
        wrong += v.x != c.vx || v.y != c.vy;
      }
    EXPECT_GT(checked, 0);
    EXPECT_EQ(wrong, 0) << "of " << checked;
  }
}

// The current field's borders repeat the raw field; its interior is the
// median of the raw field; cells no copy reaches keep the zero of creation.
TEST(TweenerMotion, BorderCopiesAndMedian) {
  Pan pan(96, 64, -6, 5, 9);
  Context ctx(Tweener_Create(96, 64, 0, 0, 1, nullptr, nullptr));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Estimate(ctx.get(), pan.later, pan.earlier, i), TWEENER_OK);
  const MotionFieldRecord* cur = ctx->cur_record;
  const MotionFieldRecord* raw = ctx->raw_record;
  const int wb = cur->width_b, hb = cur->height_b;
  for (int c = 0; c < wb; ++c) {
    EXPECT_TRUE(Same(At(cur, 0, c), At(raw, 0, c)));
    EXPECT_TRUE(Same(At(cur, -1, c), At(raw, 0, c)));
    EXPECT_TRUE(Same(At(cur, hb - 1, c), At(raw, hb - 1, c)));
    EXPECT_TRUE(Same(At(cur, hb, c), At(raw, hb - 1, c)));
  }
  for (int r = 1; r < hb - 1; ++r) {
    EXPECT_TRUE(Same(At(cur, r, 0), At(raw, r, 0)));
    EXPECT_TRUE(Same(At(cur, r, -1), At(raw, r, 0)));
    EXPECT_TRUE(Same(At(cur, r, wb - 1), At(raw, r, wb - 1)));
    EXPECT_TRUE(Same(At(cur, r, wb), At(raw, r, wb - 1)));
    for (int c = 1; c < wb - 1; ++c) {
      Neighbourhood n;
      for (int i = 0; i < 9; ++i) n[i] = At(raw, r - 1 + i % 3, c - 1 + i / 3);
      EXPECT_TRUE(Same(At(cur, r, c), ReferenceMedian(n))) << r << "," << c;
    }
  }
  const MotionVectorEntry zero = {0, 0, 0};
  for (int r = -1; r <= hb + 1; ++r) {
    EXPECT_TRUE(Same(At(cur, r, -2), zero));
    EXPECT_TRUE(Same(At(cur, r, wb + 1), zero));
  }
  for (int c = -2; c <= wb + 1; ++c) EXPECT_TRUE(Same(At(cur, hb + 1, c), zero));
  for (int r : {-1, 0, hb - 1, hb}) {
    EXPECT_TRUE(Same(At(cur, r, -1), zero)) << r;
    EXPECT_TRUE(Same(At(cur, r, wb), zero)) << r;
  }
}

// After a flush the next pair is estimated as by a new context: no vector of
// the pairs before it, not even one kept in a field's margins, takes part.
TEST(TweenerMotion, NothingFromBeforeAFlushReachesTheNextPair) {
  const int w = 192, h = 128;
  Pan before(w, h, 13, -9, 5), after(w, h, 13, -9, 6);
  Context used(Tweener_Create(w, h, 0, 0, 1, nullptr, nullptr));
  Context fresh(Tweener_Create(w, h, 0, 0, 1, nullptr, nullptr));
  for (int i = 0; i < 6; ++i) ASSERT_EQ(Estimate(used.get(), before.later, before.earlier, i), TWEENER_OK);
  Tweener_Flush(used.get());
  ASSERT_EQ(Estimate(used.get(), after.later, after.earlier, 0), TWEENER_OK);
  ASSERT_EQ(Estimate(fresh.get(), after.later, after.earlier, 0), TWEENER_OK);
  for (const bool current : {true, false}) {
    const MotionFieldRecord* a = current ? used->cur_record : used->prev_record;
    const MotionFieldRecord* b = current ? fresh->cur_record : fresh->prev_record;
    int differing = 0;
    for (int r = 0; r < a->height_b; ++r)
      for (int c = 0; c < a->width_b; ++c) differing += !Same(At(a, r, c), At(b, r, c));
    EXPECT_EQ(differing, 0) << (current ? "current field" : "previous field");
  }
}

// The fields of a run of pans: 8x8 fields agree between the portable and the
// MMX-only set (both measure with the portable SADs); 16x16 fields agree on
// every set, the SSE2 SADs stopping early exactly like the portable ones.
TEST(TweenerMotion, FieldsAgreeAcrossKernelSets) {
  struct Case {
    int w, h;
    std::vector<uint32_t> masks;
  } cases[] = {{192, 128, {0u, kMmx}}, {768, 608, {0u, kMmx, ~0u}}};
  for (const Case& c : cases) {
    std::vector<std::vector<MotionVectorEntry>> fields;
    for (uint32_t mask : c.masks) {
      Context ctx(Tweener_Create(c.w, c.h, 0, mask, 1, nullptr, nullptr));
      std::vector<MotionVectorEntry> all;
      const int moves[][2] = {{-5, 3}, {7, -2}, {-13, -9}, {2, 11}};
      int index = 0;
      for (const auto& mv : moves) {
        Pan pan(c.w, c.h, mv[0], mv[1], 21);
        for (int i = 0; i < 2; ++i) {
          ASSERT_EQ(Estimate(ctx.get(), pan.later, pan.earlier, index++), TWEENER_OK);
          const MotionFieldRecord* cur = ctx->cur_record;
          for (int r = -1; r <= cur->height_b; ++r)
            for (int col = -1; col <= cur->width_b; ++col) all.push_back(At(cur, r, col));
        }
      }
      fields.push_back(all);
    }
    for (size_t m = 1; m < fields.size(); ++m) {
      ASSERT_EQ(fields[m].size(), fields[0].size());
      size_t differing = 0;
      for (size_t i = 0; i < fields[0].size(); ++i) differing += !Same(fields[m][i], fields[0][i]);
      EXPECT_EQ(differing, 0u) << c.w << "x" << c.h << " mask " << c.masks[m];
    }
  }
}

}  // namespace
