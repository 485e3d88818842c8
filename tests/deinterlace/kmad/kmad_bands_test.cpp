// The spatial pass and the interpolation in bands: any number of bands, run
// in any order, on a work pool or on the caller, writes exactly the
// bytes of one band; a still picture comes out as the progressive original
// in every band count.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "deinterlace/kmad/kmad.h"
#include "deinterlace/kmad/kmad_bands.h"
#include "platform/sync/work_pool.h"

namespace {

constexpr uint8_t kUnwritten = 0x5A;
constexpr uint32_t kSimd = KMAD_CPU_MMX | KMAD_CPU_SSE | KMAD_CPU_SSE2;

// A 4:2:0 frame with padded rows: luma, then two half-stride chroma planes
// ('YV12') or one plane of pairs ('NV12').
struct Frame {
  int w, h, stride;
  bool nv12;
  std::vector<uint8_t> mem;
  Frame(int w_, int h_, int pad, bool nv12_)
      : w(w_), h(h_), stride(w_ + pad), nv12(nv12_), mem(size_t(stride) * h * 3 / 2, 0xA5) {}
  int ChromaStride() const { return nv12 ? stride : stride / 2; }
  int ChromaBytes() const { return nv12 ? w : w / 2; }
  uint8_t* Luma(int y) { return mem.data() + size_t(y) * stride; }
  uint8_t* Chroma(int plane, int y) {  // plane 1 only for 'YV12'
    return mem.data() + size_t(stride) * h + size_t(plane) * ChromaStride() * (h / 2) +
           size_t(y) * ChromaStride();
  }
  // f(plane, x, y): plane 0 luma, 1 and 2 chroma (for 'NV12' the pair's two bytes).
  template <typename F>
  void Fill(F f) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Luma(y)[x] = uint8_t(f(0, x, y));
    for (int p = 0; p < (nv12 ? 1 : 2); ++p)
      for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < ChromaBytes(); ++x)
          Chroma(p, y)[x] = uint8_t(f(nv12 ? 1 + (x & 1) : 1 + p, nv12 ? x / 2 : x, y));
  }
  // The lines of one parity (chroma rows too) set to `v`.
  void FillLines(int odd, uint8_t v) {
    for (int y = odd; y < h; y += 2) memset(Luma(y), v, w);
    for (int p = 0; p < (nv12 ? 1 : 2); ++p)
      for (int y = odd; y < h / 2; y += 2) memset(Chroma(p, y), v, ChromaBytes());
  }
  // The field of parity `odd`, or the whole frame for -1.
  KmadPlaneSet Set(int odd) {
    const int line = odd > 0 ? 1 : 0;
    KmadPlaneSet s = {};
    s.luma = Luma(line);
    s.chroma2 = Chroma(0, line);
    s.chroma1 = nv12 ? s.chroma2 : Chroma(1, line);
    s.stride = (odd < 0 ? 1 : 2) * stride;
    return s;
  }
};

// A detailed texture panning `speed` pixels per moment, with a block moving
// the other way, so that the blocks differ in source, vector and mask.
int Moving(int plane, int x, int y, int t, int speed) {
  const int px = x - speed * t;
  uint32_t v = uint32_t(px * 7 + y * 13) ^ uint32_t(px * y);
  v = (v * 2654435761u) >> 24;
  int s = int(v % 48) + 100 + ((px >> 3) & 1) * 50 - ((y >> 4) & 1) * 30;
  if (plane) s = 128 + (s - 128) / 3 + plane * 7;
  const int bx = 40 - speed * t;
  if (x >= bx && x < bx + 20 && y >= 8 && y < 26) s = plane ? 80 : 220;
  return s;
}

struct BandCase {
  int w, h, pad;
  bool nv12;
  int mode;    // bit 0: horizontal step 8, bit 1: vertical step 8
  int parity;  // 1: the own lines are the odd lines
  uint32_t cpu;
  int speed;   // 0: a still picture
};

const BandCase kCases[] = {
    {720, 576, 0, false, 3, 1, kSimd, 3},
    {352, 288, 32, true, 0, 0, 0, 2},
    {352, 288, 16, false, 2, 0, kSimd, 5},
    {98, 66, 6, false, 1, 1, kSimd, 3},
    {98, 66, 6, true, 2, 0, kSimd, 2},
    {98, 66, 2, true, 0, 1, 0, 4},
    // Odd chroma heights (the missing chroma field of odd own lines has a
    // row more than the blocks cover) and odd field heights.
    {34, 38, 0, false, 3, 1, kSimd, 3},
    {50, 22, 4, true, 1, 1, 0, 2},
    {40, 30, 0, false, 0, 0, kSimd, 1},
    // Wider than the helpers' row buffers: one band, whatever is asked.
    {4112, 40, 0, false, 3, 1, kSimd, 3},
    // One block row.
    {16, 16, 0, false, 3, 0, kSimd, 2},
    {16, 16, 0, true, 0, 1, 0, 1},
    // Still pictures: every missing line is the original's.
    {96, 64, 16, false, 3, 1, 0, 0},
    {96, 64, 0, true, 0, 0, kSimd, 0},
    {64, 52, 0, false, 2, 0, kSimd, 0},
};

// Three consecutive frames of the case's motion, the middle one's field
// processed once on the caller alone.
struct Scene {
  Frame frames[3], out;
  KmadContext* c;
  ka::WorkPool* pool = nullptr;
  explicit Scene(const BandCase& k)
      : frames{{k.w, k.h, k.pad, k.nv12}, {k.w, k.h, k.pad, k.nv12}, {k.w, k.h, k.pad, k.nv12}},
        out(k.w, k.h, k.pad, k.nv12) {
    // Frame t's even lines are moment 2t, its odd lines moment 2t + 1.
    for (int t = 0; t < 3; ++t)
      frames[t].Fill(
          [&](int p, int x, int y) { return Moving(p, x, y, 2 * t + (y & 1), k.speed); });
    const uint32_t fourcc = k.nv12 ? kKmadFourccNv12 : kKmadFourccYv12;
    c = kmad_Create(k.w, k.h, k.mode & 1, k.mode >> 1 & 1, fourcc, k.cpu);
    if (!c) return;
    Workers(1);
    const KmadPlaneSet o = out.Set(-1), own = frames[1].Set(k.parity),
                       before = frames[0].Set(!k.parity), after = frames[2].Set(!k.parity);
    out.FillLines(0, kUnwritten);
    out.FillLines(1, kUnwritten);
    kmad_ProcessField(c, &o, &own, &before, &after, k.parity);
    c->k.end_simd();
  }
  ~Scene() {
    kmad_Destroy(c);
    ka::WorkPool_Destroy(pool);
  }
  // Exactly `n` threads for the bands (1: the caller alone).
  void Workers(int n) {
    ka::WorkPool_Destroy(pool);
    pool = ka::WorkPool_Create(n);
    kmad_UsePool(c, pool);
    c->motion_threads = n;
  }
};

TEST(KmadBands, PlansSplitEvenlyAndStartOnlyWhereAllowed) {
  struct Row {
    int rows, bands, first_refused;  // starts at first_refused and below are refused
    std::vector<int> first;
  };
  const Row rows[] = {
      {10, 1, 99, {0, 10}},
      {10, 3, 99, {0, 3, 7, 10}},
      {10, 4, 99, {0, 3, 5, 8, 10}},
      {3, 8, 99, {0, 1, 2, 3}},  // more bands than rows
      {1, 4, 99, {0, 1}},
      {10, 4, 7, {0, 3, 5, 6, 10}},  // the even split's 8 moves up to 6
      {10, 2, 3, {0, 2, 10}},
      {4, 4, 2, {0, 1, 4}},  // two starts refused: fewer bands
      {40, 30, 99, {0, 3, 5, 8, 10, 13, 15, 18, 20, 23, 25, 28, 30, 33, 35, 38, 40}},  // capped
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.rows << " rows, " << r.bands << " bands");
    const KmadBandPlan plan =
        kmad_PlanBands(r.rows, r.bands, [&](int row) { return row < r.first_refused; });
    ASSERT_EQ(plan.count + 1, int(r.first.size()));
    for (int b = 0; b <= plan.count; ++b) EXPECT_EQ(plan.first[b], r.first[b]) << b;
  }
}

TEST(KmadBands, AnyBandsInAnyOrderWriteTheOneBandBytes) {
  for (const BandCase& k : kCases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " pad " << k.pad
                                    << (k.nv12 ? " NV12" : " YV12") << " mode " << k.mode
                                    << " parity " << k.parity << " cpu " << k.cpu << " speed "
                                    << k.speed);
    Scene s(k);
    ASSERT_NE(s.c, nullptr);
    KmadContext* c = s.c;
    const std::vector<uint8_t> one_band = s.out.mem;
    if (k.speed == 0) {
      // Ground truth: with nothing moving, every frame is the progressive
      // original; the missing lines come out as its lines, and the own
      // lines were copied from it.
      EXPECT_TRUE(s.out.mem == s.frames[1].mem);
    }
    // Row buffers full of stale bytes: a band must not read what it did
    // not write.
    std::vector<uint8_t> buffers(2 * 8 * size_t(c->luma_pitch));
    uint8_t* const rows[2] = {buffers.data(), buffers.data() + 8 * size_t(c->luma_pitch)};
    const int most = c->blocks_down + 2 < kKmadMaxBands ? c->blocks_down + 2 : kKmadMaxBands;
    for (int n = 1; n <= most; ++n) {
      SCOPED_TRACE(testing::Message() << n << " bands, last first");
      const KmadBandPlan plan = kmad_InterpolationPlan(c, n);
      ASSERT_GE(plan.count, 1);
      ASSERT_LE(plan.count, n);
      EXPECT_EQ(plan.first[0], 0);
      EXPECT_EQ(plan.first[plan.count], c->blocks_down);
      s.out.FillLines(!k.parity, kUnwritten);
      for (int b = plan.count - 1; b >= 0; --b) {
        memset(buffers.data(), 0xC3 + b, buffers.size());
        kmad_InterpolateBand(c, plan, b, rows);
      }
      c->k.end_simd();
      EXPECT_TRUE(s.out.mem == one_band);
    }
    // On a work pool, more and fewer bands than threads.
    for (int threads : {2, 4}) {
      s.Workers(threads);
      for (int n : {2, 3, 4, 7, 16}) {
        SCOPED_TRACE(testing::Message() << n << " bands on " << threads << " threads");
        s.out.FillLines(!k.parity, kUnwritten);
        kmad_InterpolateBands(c, n);
        c->k.end_simd();
        EXPECT_TRUE(s.out.mem == one_band);
      }
      s.out.FillLines(!k.parity, kUnwritten);
      kmad_Interpolate(c);
      c->k.end_simd();
      EXPECT_TRUE(s.out.mem == one_band);
    }
  }
}

// The spatial estimate of the missing field (luma, then the chroma rows of
// each plane) and the output, as one picture to compare.
std::vector<uint8_t> SpatialResult(const KmadContext* c, const Frame& out) {
  std::vector<uint8_t> r(out.mem);
  for (int y = 0; y < c->height / 2; ++y)
    r.insert(r.end(), c->work + size_t(y) * c->luma_pitch, c->work + size_t(y) * c->luma_pitch + c->width);
  const int missing = c->own_even ? c->chroma_height / 2 : (c->chroma_height + 1) / 2;
  const int bytes = c->chroma_width * c->chroma_step;
  for (const uint8_t* plane : {c->work_c1, c->work_c2})
    for (int y = 0; plane && y < missing; ++y)
      r.insert(r.end(), plane + size_t(y) * c->chroma_pitch, plane + size_t(y) * c->chroma_pitch + bytes);
  return r;
}

// Overwrites the spatial estimate and the output's own lines with junk.
void Spoil(KmadContext* c, Frame& out, int parity, uint8_t junk) {
  for (int y = 0; y < c->height / 2; ++y) memset(c->work + size_t(y) * c->luma_pitch, junk, c->width);
  const int missing = c->own_even ? c->chroma_height / 2 : (c->chroma_height + 1) / 2;
  for (uint8_t* plane : {c->work_c1, c->work_c2})
    for (int y = 0; plane && y < missing; ++y)
      memset(plane + size_t(y) * c->chroma_pitch, junk, c->chroma_width * c->chroma_step);
  out.FillLines(parity, kUnwritten);
}

TEST(KmadBands, SpatialPassInAnyBandsWritesTheOneBandBytes) {
  for (const BandCase& k : kCases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " pad " << k.pad
                                    << (k.nv12 ? " NV12" : " YV12") << " parity " << k.parity
                                    << " cpu " << k.cpu);
    Scene s(k);
    ASSERT_NE(s.c, nullptr);
    KmadContext* c = s.c;
    Spoil(c, s.out, k.parity, 0x11);
    kmad_SpatialPassBands(c, 1, true);
    c->k.end_simd();
    const std::vector<uint8_t> one_band = SpatialResult(c, s.out);
    // Ground truth for the copy: the own lines are the frame's own lines.
    for (int y = k.parity; y < k.h; y += 2)
      ASSERT_EQ(memcmp(s.out.Luma(y), s.frames[1].Luma(y), k.w), 0) << "line " << y;
    const int rows = (k.h / 2 + 7) / 8;
    const int most = rows + 2 < kKmadMaxBands ? rows + 2 : kKmadMaxBands;
    for (int n = 1; n <= most; ++n) {
      SCOPED_TRACE(testing::Message() << n << " bands, last first");
      const KmadBandPlan plan = kmad_SpatialPlan(c, n);
      ASSERT_GE(plan.count, 1);
      EXPECT_EQ(plan.first[plan.count], rows);
      if (rows > 1) EXPECT_LT(plan.first[plan.count - 1], rows - 1);  // the last row shares a band
      Spoil(c, s.out, k.parity, uint8_t(0x20 + n));
      for (int b = plan.count - 1; b >= 0; --b) kmad_SpatialPassBand(c, plan, b, true);
      c->k.end_simd();
      EXPECT_TRUE(SpatialResult(c, s.out) == one_band);
    }
    s.Workers(4);
    for (int n : {2, 4, 7, 16}) {
      SCOPED_TRACE(testing::Message() << n << " bands on 4 threads");
      Spoil(c, s.out, k.parity, 0x77);
      kmad_SpatialPassBands(c, n, true);
      c->k.end_simd();
      EXPECT_TRUE(SpatialResult(c, s.out) == one_band);
    }
  }
}

}  // namespace
