// Interpolated pictures: what the projection makes of known vectors, what the
// rendering makes of known motion, that every window it reads lies inside the
// bordered private planes, and that masks, formats and runs agree.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "mcihq/mcihq_motion.h"
#include "mcihq/mcihq_render.h"
#include "mcihq_pictures.h"
#include "mcihq_tables.h"

namespace {

using namespace mcihqtest;

struct Pair {
  Picture earlier, later;
  Pair(uint32_t fourcc, int w, int h, int sx, int sy) : earlier(fourcc, w, h), later(fourcc, w, h) {
    Draw(earlier, 0, 0);
    Draw(later, sx, sy);
  }
};

// Output of one call on a fresh context.
void Render(const Pair& pair, uint32_t mask, int phase, int den, Picture& out) {
  MciHqContext* c = MciHq_Create(pair.earlier.w, pair.earlier.h, pair.earlier.stride, mask, pair.earlier.fourcc);
  ASSERT_NE(c, nullptr);
  Process(c, out, phase, den, const_cast<Picture&>(pair.earlier), const_cast<Picture&>(pair.later), 0);
  EXPECT_EQ(c->fallback, 0);
  MciHq_Destroy(c);
}

TEST(MciHqRender, IdenticalFramesComeOutUnchanged) {
  for (uint32_t fourcc : {kYV12, kNV12})
    for (const auto& size : {std::pair<int, int>{96, 80}, {77, 45}})
      for (int phase : {1, 2, 3}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second) + " phase " +
                     std::to_string(phase) + "/4 fourcc " + std::to_string(fourcc));
        Pair pair(fourcc, size.first, size.second, 0, 0);
        Picture out(fourcc, size.first, size.second, 0, 5);
        Render(pair, 0xFFFFFFFFu, phase, 4, out);
        EXPECT_TRUE(out.SameAs(pair.earlier));
        EXPECT_TRUE(out.GuardsIntact());
      }
}

// The earlier frame sampled at (x - sx * q / 4, y - sy * q / 4) with the luma
// predictors' quarter-pel weights: where the content of a pan by one sample
// lies at phase q / 4.
int PannedLuma(const Picture& e, int x, int y, int sx, int sy, int q) {
  const int offset = -(sx + sy) * q;  // quarter samples along the pan's axis
  const int base = (offset >= 0 ? offset : offset - 3) / 4, f = offset - 4 * base;
  auto at = [&](int k) { return sx ? e.y.row(y)[x + base + k] : e.y.row(y + base + k)[x]; };
  const int a = at(0), b = at(1);
  switch (f) {
    case 0: return a;
    case 1: return (3 * a + b + 3) >> 2;
    case 2: return (a + b + 1) >> 1;
    default: return (a + 3 * b + 3) >> 2;
  }
}

TEST(MciHqRender, PanByOneSampleGivesTheSubPelPicture) {
  const int w = 112, h = 96, margin = 24;
  for (const auto& pan : {std::pair<int, int>{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
    for (int q : {1, 2, 3}) {
      SCOPED_TRACE("pan " + std::to_string(pan.first) + "," + std::to_string(pan.second) + " phase " +
                   std::to_string(q) + "/4");
      Pair pair(kYV12, w, h, pan.first, pan.second);
      Picture out(kYV12, w, h);
      Render(pair, 0xFFFFFFFFu, q, 4, out);
      int bad = 0;
      for (int y = margin; y < h - margin; ++y)
        for (int x = margin; x < w - margin; ++x)
          if (out.y.row(y)[x] != PannedLuma(pair.earlier, x, y, pan.first, pan.second, q) && bad++ < 3)
            ADD_FAILURE() << x << "," << y << ": " << int(out.y.row(y)[x]) << " want "
                          << PannedLuma(pair.earlier, x, y, pan.first, pan.second, q);
    }
}

TEST(MciHqRender, SameBytesUnderEveryMaskBothFormatsAndRuns) {
  const int w = 90, h = 70;
  Pair yv12(kYV12, w, h, 1, -1);
  Pair nv12(kNV12, w, h, 1, -1);
  nv12.earlier.InterleaveFrom(yv12.earlier);
  nv12.later.InterleaveFrom(yv12.later);
  Picture ref(kYV12, w, h);
  Render(yv12, 0, 1, 3, ref);
  Picture refNv12(kNV12, w, h);
  refNv12.InterleaveFrom(ref);
  std::vector<uint32_t> masks = Masks();
  masks.push_back(0);  // a second run of the portable path
  for (uint32_t mask : masks) {
    SCOPED_TRACE(MaskName(mask));
    // NV12 output with an odd stride: its chroma rows are that stride apart too.
    Picture a(kYV12, w, h), b(kNV12, w, h, 2 * ((w + 1) / 2) + 17, 1);
    Render(yv12, mask, 1, 3, a);
    Render(nv12, mask, 1, 3, b);
    EXPECT_TRUE(a.SameAs(ref));
    EXPECT_TRUE(b.SameAs(refNv12));
    EXPECT_TRUE(b.GuardsIntact());
  }
}

// --- every read inside the bordered planes ----------------------------------

// A region a read must stay in: either a flat range (bands, output planes)
// or a padded private plane, whose rows are checked one by one so that a read
// past a row's border cannot hide in the next row's left border, and rows the
// padding never writes count as outside.
struct Area {
  const uint8_t* lo;
  const uint8_t* hi;
  const uint8_t* origin = nullptr;  // padded plane: picture origin
  ptrdiff_t pitch = 0, left = 0, right = 0, top = 0, bottom = 0;  // bytes / rows around the picture
};
std::vector<Area> g_areas;
int g_outside = 0;
MciHqPredictTable g_realPredict;
MciHqCostTable g_realCost;

bool Inside(const Area& a, const uint8_t* first, int32_t stride, int bytes, int rows) {
  const uint8_t* end = first + static_cast<ptrdiff_t>(rows - 1) * (stride < 0 ? -stride : stride) + bytes;
  if (first < a.lo || end > a.hi) return false;
  if (!a.origin) return true;
  const ptrdiff_t off = first - a.origin;
  ptrdiff_t row = off / a.pitch, col = off % a.pitch;
  if (col < -a.left) col += a.pitch, --row;
  if (col >= a.pitch - a.left) col -= a.pitch, ++row;
  return stride == a.pitch && col >= -a.left && col + bytes <= a.right && row >= -a.top && row + rows <= a.bottom;
}

void Read(const uint8_t* p, int32_t stride, int bytes, int rows) {
  if (!p) return;
  const uint8_t* first = stride < 0 ? p + static_cast<ptrdiff_t>(rows - 1) * stride : p;
  for (const Area& a : g_areas)
    if (Inside(a, first, stride, bytes, rows)) return;
  ++g_outside;
}

int g_step = 1;  // bytes per chroma sample of the context under test

template <int S>
void SpyLuma(uint8_t* d, const uint8_t* s, int32_t p) {
  Read(s, p, 16 + ((S & 3) != 0), 16 + ((S >> 2) != 0));
  g_realPredict.predLuma[S](d, s, p);
}
template <int S>
void SpyChroma(uint8_t* du, const uint8_t* su, uint8_t* dv, const uint8_t* sv, int32_t p) {
  Read(su, p, g_step * (8 + (S & 1)), 8 + (S >> 1));
  if (g_step == 1) Read(sv, p, 8 + (S & 1), 8 + (S >> 1));
  g_realPredict.predChroma[S](du, su, dv, sv, p);
}
template <int S>
int32_t SpySadLuma(const uint8_t* r, const uint8_t* b, int32_t s) {
  Read(r, s, 16 + (S & 1), 16 + (S >> 1));
  Read(b, s, 16, 16);
  return g_realCost.sadLuma[S](r, b, s);
}
template <int S>
int32_t SpySadChroma(const uint8_t* ru, const uint8_t* bu, const uint8_t* rv, const uint8_t* bv, int32_t s) {
  Read(ru, s, g_step * (8 + (S & 1)), 8 + (S >> 1));
  Read(bu, s, 8 * g_step, 8);
  if (g_step == 1) Read(rv, s, 8 + (S & 1), 8 + (S >> 1)), Read(bv, s, 8, 8);
  return g_realCost.sadChroma[S](ru, bu, rv, bv, s);
}
int32_t SpyActivity(const uint8_t* p, int32_t s) {
  Read(p, s, 16, 16);
  return g_realCost.activity(p, s);
}
template <int kCols, int kRows>
int32_t SpyArea(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  Read(a, sa, kCols, kRows);
  Read(b, sb, kCols, kRows);
  return kCols == 16 ? g_realCost.sad16x8(a, sa, b, sb) : g_realCost.sad8x16(a, sa, b, sb);
}
template <int kCols, int kRows>
int32_t SpyChromaArea(const uint8_t* au, const uint8_t* av, int32_t sa, const uint8_t* bu, const uint8_t* bv,
                      int32_t sb) {
  Read(au, sa, kCols * g_step, kRows);
  Read(bu, sb, kCols * g_step, kRows);
  if (g_step == 1) Read(av, sa, kCols, kRows), Read(bv, sb, kCols, kRows);
  return kCols == 8 ? g_realCost.sadChroma8x4(au, av, sa, bu, bv, sb) : g_realCost.sadChroma4x8(au, av, sa, bu, bv, sb);
}

template <int... S>
void InstallLuma(MciHqPredictTable& t, std::integer_sequence<int, S...>) {
  ((t.predLuma[S] = SpyLuma<S>), ...);
}

void InstallSpies(MciHqContext* c) {
  g_realPredict = c->predict;
  g_realCost = c->cost;
  InstallLuma(c->predict, std::make_integer_sequence<int, 16>());
  c->predict.predChroma[0] = SpyChroma<0>, c->predict.predChroma[1] = SpyChroma<1>;
  c->predict.predChroma[2] = SpyChroma<2>, c->predict.predChroma[3] = SpyChroma<3>;
  c->cost.sadLuma[0] = SpySadLuma<0>, c->cost.sadLuma[1] = SpySadLuma<1>;
  c->cost.sadLuma[2] = SpySadLuma<2>, c->cost.sadLuma[3] = SpySadLuma<3>;
  c->cost.sadChroma[0] = SpySadChroma<0>, c->cost.sadChroma[1] = SpySadChroma<1>;
  c->cost.sadChroma[2] = SpySadChroma<2>, c->cost.sadChroma[3] = SpySadChroma<3>;
  c->cost.activity = SpyActivity;
  c->cost.sad16x8 = SpyArea<16, 8>;
  c->cost.sad8x16 = SpyArea<8, 16>;
  c->cost.sadChroma8x4 = SpyChromaArea<8, 4>;
  c->cost.sadChroma4x8 = SpyChromaArea<4, 8>;
  g_step = c->step;
}

// The padded region of both frame buffers (16 luma rows and columns around
// the picture, 8 chroma samples, the full private rows to the right), the line
// buffer's bands, and the output planes (the rows above a block row are
// compared with them).
void AllowedAreas(const MciHqContext* c, Picture& out) {
  const size_t H = ((c->h + 15) & ~15) + 32, Q = H / 2 * c->Cp;
  const ptrdiff_t ch = MciHqChromaHeight(c->h), chromaBorder = 8 * c->step;
  g_areas.clear();
  for (int i = 0; i < 2; ++i) {
    const uint8_t* y = c->planes[i][0];
    g_areas.push_back({y, y + H * c->P, y + 16 * c->P + 16, c->P, 16, c->P - 16, 16, c->h + 16});
    for (int k = 1; k < 3; ++k) {
      const uint8_t* plane = c->planes[i][k];
      if (!plane) continue;
      g_areas.push_back({plane, plane + Q, plane + 8 * c->Cp + chromaBorder, c->Cp, chromaBorder,
                         c->Cp - chromaBorder, 8, ch + 8});
    }
  }
  g_areas.push_back({c->lumaBand, c->lumaBand + 16 * c->P});
  g_areas.push_back({c->chromaBand, c->chromaBand + 8 * c->Cp});
  if (c->chromaBandV) g_areas.push_back({c->chromaBandV, c->chromaBandV + 8 * c->Cp});
  g_areas.push_back({out.Y(), out.Y() + static_cast<size_t>(out.h) * out.stride});
  g_areas.push_back({out.U(), out.U() + static_cast<size_t>(out.ch) * out.ChromaStride()});
  if (out.V()) g_areas.push_back({out.V(), out.V() + static_cast<size_t>(out.ch) * out.ChromaStride()});
}

TEST(MciHqRender, EveryReadLiesInsideTheBorderedPlanes) {
  struct Case {
    int w, h, sx, sy;
    bool noise;
  } const cases[] = {{96, 80, 1, 0, false}, {77, 45, -1, 1, false}, {64, 48, 0, 0, true}, {50, 34, 8, -7, true},
                      {41, 17, -13, 11, true}, {33, 25, 15, -15, false}};
  for (uint32_t fourcc : {kYV12, kNV12})
    for (const Case& k : cases) {
      SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h) + " fourcc " + std::to_string(fourcc));
      Picture earlier(fourcc, k.w, k.h), later(fourcc, k.w, k.h), out(fourcc, k.w, k.h);
      Draw(earlier, 0, 0);
      Draw(later, k.sx, k.sy);
      if (k.noise) {
        // Noise on top: vectors of every kind, many of them wrong.
        kacheck::Rng rng(k.w);
        for (int y = 0; y < k.h; ++y)
          for (int x = 0; x < k.w; ++x) later.y.row(y)[x] = static_cast<uint8_t>(later.y.row(y)[x] ^ (rng() & 0x3F));
      }
      MciHqContext* c = MciHq_Create(k.w, k.h, earlier.stride, 0, fourcc);
      ASSERT_NE(c, nullptr);
      InstallSpies(c);
      AllowedAreas(c, out);
      g_outside = 0;
      for (int phase = 1; phase < 8; phase += 2) {
        Process(c, out, phase, 8, earlier, later, 0);
        // Force the rendering also where the pair counts as unfit.
        c->fallback = 0;
        MciHqProjectVectors(c, phase, 8);
        MciHqRender(c, phase, 8);
      }
      EXPECT_EQ(g_outside, 0);
      MciHq_Destroy(c);
    }
}

// --- projection --------------------------------------------------------------

struct Projected {
  MciHqContext* c;
  Projected() : c(MciHq_Create(80, 80, 80, 0, kYV12)) {  // 9 x 9 blocks
    for (int b = 0; b < c->bw * c->bh; ++b) c->modeFlags[b] = 0;
  }
  ~Projected() { MciHq_Destroy(c); }
  MciHqCandidateRecord& At(int bx, int by) { return c->candidates[by * c->bw + bx]; }
  void LaterToEarlier(int bx, int by, MciHqVector v) {
    c->modeFlags[by * c->bw + bx] |= kMciHqLaterAccepted;
    c->fieldLaterToEarlier[by * c->bw + bx] = v;
  }
  void EarlierToLater(int bx, int by, MciHqVector v) {
    c->modeFlags[by * c->bw + bx] |= kMciHqEarlierAccepted;
    c->fieldEarlierToLater[by * c->bw + bx] = v;
  }
};

bool Is(const MciHqVector& v, int x, int y) { return v.dx == x && v.dy == y; }

TEST(MciHqProject, VectorsLandWhereTheirPathCrossesTheOutputTime) {
  struct Case {
    const char* what;
    int fromX, fromY;  // block of the later-to-earlier (L) or earlier-to-later (E) vector
    bool laterToEarlier;
    MciHqVector v;
    int phase, den;
    int toX, toY;  // target block
    MciHqVector backward, forward;
  } const cases[] = {
      {"half way, 4 pixels", 5, 5, true, {8, 0}, 1, 2, 5, 5, {8, 0}, {-8, 0}},
      {"half way, 16 pixels", 5, 5, true, {64, 0}, 1, 2, 7, 5, {64, 0}, {-64, 0}},
      {"forward 15 quarters stays", 4, 4, true, {-10, 0}, 1, 4, 4, 4, {-5, 0}, {15, 0}},
      {"forward 16 quarters moves", 4, 4, true, {-32, -12}, 3, 4, 3, 4, {-48, -18}, {16, 6}},
      {"off the grid to the edge", 1, 7, true, {200, -300}, 1, 2, 7, 0, {200, -300}, {-200, 300}},
      {"earlier to later", 3, 3, false, {-16, 8}, 1, 4, 3, 3, {8, -4}, {-24, 12}},
      {"long gap without overflow", 4, 4, true, {40, 0}, 900000000, 1000000000, 4, 4, {72, 0}, {-8, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Projected pr;
    if (k.laterToEarlier)
      pr.LaterToEarlier(k.fromX, k.fromY, k.v);
    else
      pr.EarlierToLater(k.fromX, k.fromY, k.v);
    MciHqProjectVectors(pr.c, k.phase, k.den);
    MciHqCandidateRecord& r = pr.At(k.toX, k.toY);
    EXPECT_EQ(r.hit, 1);
    ASSERT_GE(r.backwardCount, 1);
    ASSERT_GE(r.forwardCount, 1);
    MciHqVector b = k.backward, f = k.forward;
    MciHqClampVector(&b, k.toX, k.toY, 80, 80);
    MciHqClampVector(&f, k.toX, k.toY, 80, 80);
    EXPECT_TRUE(Is(r.backward[0], b.dx, b.dy)) << r.backward[0].dx << "," << r.backward[0].dy;
    EXPECT_TRUE(Is(r.forward[0], f.dx, f.dy)) << r.forward[0].dx << "," << r.forward[0].dy;
  }
}

TEST(MciHqProject, ListsAreClampedLedByTheirMedianAndFreeOfDuplicates) {
  struct Case {
    const char* what;
    std::vector<MciHqVector> in;
    int bx, by;
    std::vector<MciHqVector> out;
  } const cases[] = {
      {"below full-pel precision: one entry", {{4, 0}, {7, 0}}, 4, 4, {{5, 0}}},
      {"one vector is only clamped", {{-400, 0}}, 2, 2, {{-96, 0}}},
      {"median first, then the others in order", {{0, 0}, {16, 4}, {32, 8}}, 4, 4, {{16, 4}, {32, 8}, {0, 0}}},
      {"right and lower edge", {{400, 400}}, 8, 8, {{4 * (80 - 64) - 4, 4 * (80 - 64) - 4}}},
      {"more than 8 samples left", {{-33, -64}}, 0, 1, {{-32, -64}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MciHqCandidateRecord r = {};
    for (const MciHqVector& v : k.in) r.backward[r.backwardCount++] = v;
    MciHqPrepareCandidatesBwd(&r, k.bx, k.by, 80, 80);
    ASSERT_EQ(r.backwardCount, static_cast<int>(k.out.size()));
    for (size_t i = 0; i < k.out.size(); ++i)
      EXPECT_TRUE(Is(r.backward[i], k.out[i].dx, k.out[i].dy)) << i << ": " << r.backward[i].dx << "," << r.backward[i].dy;
  }
}

TEST(MciHqProject, FullListsDropAndEmptyBlocksBorrow) {
  Projected pr;
  // Blocks (3, 4) to (7, 4) each send one vector onto block (4, 4) at phase
  // 1/2: the fifth, from (7, 4), finds the lists full.
  const int vx[5] = {38, 2, -24, -56, -88};
  for (int i = 0; i < 5; ++i) pr.LaterToEarlier(3 + i, 4, {vx[i], 0});
  MciHqProjectVectors(pr.c, 1, 2);
  const MciHqCandidateRecord& r = pr.At(4, 4);
  EXPECT_EQ(r.hit, 1);
  ASSERT_EQ(r.backwardCount, 5);  // the median of the four, then the four
  EXPECT_TRUE(Is(r.backward[0], (-24 + 2) >> 1, 0));
  for (int i = 0; i < 5; ++i) EXPECT_NE(r.backward[i].dx, -88) << i;
  // Nothing reaches block (0, 0) or its right and lower neighbours: empty lists.
  EXPECT_EQ(pr.At(0, 0).backwardCount, 0);
  EXPECT_EQ(pr.At(0, 0).forwardCount, 0);
  // A block next to a hit one borrows its first entry.
  EXPECT_EQ(pr.At(4, 3).hit, 0);
  ASSERT_GE(pr.At(4, 3).backwardCount, 1);
}

// --- arguments the engine may pass at the ends of a stream -------------------

TEST(MciHqProcess, OneFrameAsBothIsNeverReusedAsTheNextEarlier) {
  const int w = 48, h = 32;
  Picture a(kYV12, w, h), b(kYV12, w, h), c(kYV12, w, h), out(kYV12, w, h);
  a.Fill(1);
  b.Fill(2);
  c.Fill(3);
  MciHqContext* ctx = MciHq_Create(w, h, a.stride, 0xFFFFFFFFu, kYV12);
  ASSERT_NE(ctx, nullptr);
  Process(ctx, out, 1, 2, a, a, 4);  // the end of a run: A is both frames
  Process(ctx, out, 1, 4, b, c, 5);  // the next pair starts with B, not the copy of A
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(PrivateLuma(ctx, ctx->earlier, x, y), b.y.row(y)[x]) << x << "," << y;
  EXPECT_TRUE(out.SameAs(b));
  MciHq_Destroy(ctx);
}

TEST(MciHqProcess, PhasesOutsideThePairAreHeldToItsEnds) {
  const int w = 40, h = 24;
  Picture e(kYV12, w, h), l(kYV12, w, h);
  e.Fill(7);
  l.Fill(8);
  struct Case {
    int phase, den;
    bool showsLater;
  } const cases[] = {{-5, 100, false}, {130, 100, true}, {1, 0, false}, {3000, -7, true}, {5000, 0, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.phase) + "/" + std::to_string(k.den));
    MciHqContext* ctx = MciHq_Create(w, h, e.stride, 0xFFFFFFFFu, kYV12);
    ASSERT_NE(ctx, nullptr);
    Picture out(kYV12, w, h);
    Process(ctx, out, k.phase, k.den, e, l, 0);
    EXPECT_TRUE(out.SameAs(k.showsLater ? l : e));
    EXPECT_TRUE(out.GuardsIntact());
    MciHq_Destroy(ctx);
  }
}

}  // namespace
