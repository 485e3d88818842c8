// Luma and chroma predictors and the chroma row operations, every slot under
// every CPU mask against the formula of its phase: sources in fenced
// rectangles that are exactly the read area, destinations inside canaries.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "mcihq_tables.h"

namespace {

using kacheck::GuardedPlane;
using namespace mcihqtest;

// Expected luma sample for a quarter-pel phase, where the low two bits are the horizontal step and
// the next two the vertical one. a is the sample itself, b its right neighbour, c the one below, d
// the diagonal. Weights sum to 4 or 16, so a flat area keeps its value. Adding 3 before >> 2
// rounds any fraction up; adding 7 before >> 4 rounds an exact half down.
int RefLuma(int phase, int a, int b, int c, int d) {
  switch (phase) {
    case 0: return a;
    case 1: return (3 * a + b + 3) >> 2;
    case 2: return Avg(a, b);
    case 3: return (a + 3 * b + 3) >> 2;
    case 4: return (3 * a + c + 3) >> 2;
    case 5: return (8 * a + 3 * b + 3 * c + 2 * d + 7) >> 4;
    case 6: return (5 * a + 5 * b + 3 * c + 3 * d + 7) >> 4;
    case 7: return (3 * a + 8 * b + 2 * c + 3 * d + 7) >> 4;
    case 8: return Avg(a, c);
    case 9: return (5 * a + 3 * b + 5 * c + 3 * d + 7) >> 4;
    case 10: return Avg(Avg(a, b), Avg(c, d));
    case 11: return (3 * a + 5 * b + 3 * c + 5 * d + 7) >> 4;
    case 12: return (a + 3 * c + 3) >> 2;
    case 13: return (3 * a + 2 * b + 8 * c + 3 * d + 7) >> 4;
    case 14: return (3 * a + 3 * b + 5 * c + 5 * d + 7) >> 4;
    case 15: return (2 * a + 3 * b + 3 * c + 8 * d + 7) >> 4;
  }
  // No 8-bit sample equals -1, so an unknown phase can only show up as a mismatch.
  return -1;
}

// Half-pel chroma: bit 0 of the phase is the horizontal half step, bit 1 the vertical. The
// diagonal case averages two averages, which rounds twice and so can differ from one four-way sum.
int RefChroma(int phase, int a, int b, int c, int d) {
  switch (phase) {
    case 0: return a;
    case 1: return Avg(a, b);
    case 2: return Avg(a, c);
    case 3: return Avg(Avg(a, b), Avg(c, d));
  }
  return -1;
}

// Sample (x, y) of a source, 0 outside it (only ever weighted by 0).
int At(const Source& s, int x, int y) {
  // The bounds test comes first, so a sample outside is never fetched. Phase 4, for instance, has
  // a source 16 wide, yet the caller still asks for x + 1 = 16.
  return x < s.rect.width() && y < s.rect.rows() ? *s.at(x, y) : 0;
}

// Reports the first difference in row order, or an empty string when the planes agree. want is
// packed without padding, its row length being got.width().
std::string Mismatch(const GuardedPlane& got, const std::vector<int>& want) {
  for (int y = 0; y < got.rows(); ++y)
    for (int x = 0; x < got.width(); ++x)
      if (got.row(y)[x] != want[y * got.width() + x])
        return "x=" + std::to_string(x) + " y=" + std::to_string(y) + ": " +
               std::to_string(got.row(y)[x]) + " want " + std::to_string(want[y * got.width() + x]);
  return "";
}

TEST(MciHqLumaPredict, EveryPhaseUnderEveryMaskGivesItsFormula) {
  for (const SourceCase& sc : SourceCases())
    for (int phase = 0; phase < 16; ++phase) {
      // Phase 6 gives fx = 2, fy = 1 and so a 17x17 source; phase 8 gives fx = 0, fy = 2 and a
      // source 16 wide and 17 high. The extra column or row exists only where the formula weights
      // it.
      const int fx = phase & 3, fy = phase >> 2;
      Source src(16 + (fx != 0), 16 + (fy != 0), sc, phase);
      ASSERT_TRUE(src.rect.ok());
      std::vector<int> want(256);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          want[y * 16 + x] = RefLuma(phase, At(src, x, y), At(src, x + 1, y), At(src, x, y + 1), At(src, x + 1, y + 1));
      for (uint32_t fourcc : {kYV12, kNV12})
        for (const Tables& t : TablesFor(fourcc)) {
          SCOPED_TRACE(Describe(sc) + " phase=" + std::to_string(phase) + " " + MaskName(t.mask));
          // 5 and 16 share no factor, so the 16 phases give 16 different values here.
          GuardedPlane dst(16, 16, (phase * 5) % 16, false, 0);
          t.ctx->predict.predLuma[phase](dst.origin(), src.rect.origin(), src.rect.stride());
          MciHqEmms();
          EXPECT_EQ(Mismatch(dst, want), "");
          // Mismatch looks only inside the 16x16 block; a write beyond it shows up here alone.
          EXPECT_TRUE(dst.GuardsIntact());
        }
    }
}

// The constants of the kernels, on one 2x2 neighbourhood at the origin.
TEST(MciHqLumaPredict, RoundingConstantsOfThePhases) {
  // Values chosen so that a near miss gives another number. Phase 7 with b = 255 is (2040 + 7) >>
  // 4 = 127, where adding 8 would give 128. Phase 5 with d = 255 is 517 >> 4 = 32, where plain
  // bilinear weights (9, 3, 3, 1) would give 16. Phase 10 with a single 1 gives 1 through nested
  // averages, while (1 + 2) >> 2 would give 0.
  struct Case {
    int phase, a, b, c, d, want;
  } const cases[] = {{1, 0, 1, 0, 0, 1},     {1, 1, 0, 0, 0, 1},     {5, 0, 0, 0, 255, 32},
                     {15, 255, 0, 0, 0, 32}, {10, 0, 0, 0, 1, 1},    {10, 1, 0, 0, 0, 1},
                     {6, 255, 255, 0, 0, 159}, {14, 255, 255, 0, 0, 96}, {7, 0, 255, 0, 0, 127}};
  for (const Case& k : cases)
    for (const Tables& t : TablesFor(kYV12)) {
      SCOPED_TRACE("phase " + std::to_string(k.phase) + " " + MaskName(t.mask));
      std::vector<uint8_t> src(17 * 17, 0), dst(256);
      // With a stride of 17, index 17 is the sample below the origin and 18 the diagonal one. Only
      // dst[0] depends on all four.
      src[0] = k.a, src[1] = k.b, src[17] = k.c, src[18] = k.d;
      t.ctx->predict.predLuma[k.phase](dst.data(), src.data(), 17);
      MciHqEmms();
      EXPECT_EQ(dst[0], k.want);
    }
}

// YV12 planes and the NV12 plane made by interleaving them: both formats'
// kernels must give the formula on each component, and NV12 never reads V.
TEST(MciHqChromaPredict, EveryPhaseUnderEveryMaskBothFormats) {
  for (const SourceCase& sc : SourceCases())
    for (int phase = 0; phase < 4; ++phase) {
      const int hx = phase & 1, hy = phase >> 1, cols = 8 + hx, rows = 8 + hy;
      // u and v share size and case because the YV12 kernel takes a single stride for both
      // sources.
      Source u(cols, rows, sc, 10 + phase), v(cols, rows, sc, 20 + phase);
      // One U,V byte pair per sample: phase 1 has 9 columns and so rows of 18 bytes.
      FencedRows uv(2 * cols, rows, sc.tail, sc.negative);
      ASSERT_TRUE(u.rect.ok() && v.rect.ok() && uv.ok());
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
          uv.row(y)[2 * x] = *u.at(x, y);
          uv.row(y)[2 * x + 1] = *v.at(x, y);
        }
      std::vector<int> wantU(64), wantV(64), wantUV(128);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          wantU[y * 8 + x] = RefChroma(phase, At(u, x, y), At(u, x + 1, y), At(u, x, y + 1), At(u, x + 1, y + 1));
          wantV[y * 8 + x] = RefChroma(phase, At(v, x, y), At(v, x + 1, y), At(v, x, y + 1), At(v, x + 1, y + 1));
          // The NV12 expectation is the two planar results interleaved, so a kernel that mixes U
          // with V while averaging fails.
          wantUV[y * 16 + 2 * x] = wantU[y * 8 + x];
          wantUV[y * 16 + 2 * x + 1] = wantV[y * 8 + x];
        }
      for (const Tables& t : TablesFor(kYV12)) {
        SCOPED_TRACE(Describe(sc) + " YV12 phase=" + std::to_string(phase) + " " + MaskName(t.mask));
        GuardedPlane du(8, 8, phase, false, 0), dv(8, 8, 11 - phase, false, 0);
        t.ctx->predict.predChroma[phase](du.origin(), u.rect.origin(), dv.origin(), v.rect.origin(), u.rect.stride());
        MciHqEmms();
        EXPECT_EQ(Mismatch(du, wantU), "");
        EXPECT_EQ(Mismatch(dv, wantV), "");
        EXPECT_TRUE(du.GuardsIntact() && dv.GuardsIntact());
      }
      for (const Tables& t : TablesFor(kNV12)) {
        SCOPED_TRACE(Describe(sc) + " NV12 phase=" + std::to_string(phase) + " " + MaskName(t.mask));
        GuardedPlane d(16, 8, 3 + phase, false, 0);
        // NV12 carries both components through the first pointer pair; the V pointers are null.
        t.ctx->predict.predChroma[phase](d.origin(), uv.origin(), nullptr, nullptr, uv.stride());
        MciHqEmms();
        EXPECT_EQ(Mismatch(d, wantUV), "");
        EXPECT_TRUE(d.GuardsIntact());
      }
    }
}

// Slot 32 repeats the one source sample (pair), slot 33 copies count samples;
// a count of 0 or less writes nothing.
TEST(MciHqChromaRows, EdgeFillAndRowCopyWriteExactlyCountSamples) {
  for (uint32_t fourcc : {kYV12, kNV12}) {
    const int step = fourcc == kNV12 ? 2 : 1;
    for (int count : {-3, 0, 1, 7, 8, 13}) {
      // Sizes and loops use n, so for -3 and 0 no sample is compared and the guard check at the
      // end is what proves nothing was written. The kernel still receives the raw count.
      const int n = count > 0 ? count : 0;
      SourceCase sc{kacheck::Pattern::kRandom, 0, false, static_cast<unsigned>(40 + count)};
      // At least one sample even for an empty count, so there is a valid source address to pass.
      // In NV12 a count is in pairs: 13 means 26 bytes.
      Source su(step * (n ? n : 1), 1, sc, 1), sv(n ? n : 1, 1, sc, 2);
      for (const Tables& t : TablesFor(fourcc)) {
        for (int slot : {32, 33}) {
          SCOPED_TRACE("fourcc " + std::to_string(fourcc) + " count " + std::to_string(count) + " slot " +
                       std::to_string(slot) + " " + MaskName(t.mask));
          const bool fill = slot == 32;
          // Kept apart from su and sv, and just one sample (pair) long, so that a fill reading a
          // second one leaves its rectangle.
          Source fu(step, 1, sc, 3), fv(1, 1, sc, 4);  // the one sample a fill repeats
          GuardedPlane du(step * n, 1, count & 7), dv(n, 1, 5);
          const MciHqChromaRowFn fn = fill ? t.ctx->predict.fillChromaEdge : t.ctx->predict.copyChromaRow;
          const uint8_t* srcU = fill ? fu.at(0, 0) : su.at(0, 0);
          const uint8_t* srcV = fill ? fv.at(0, 0) : sv.at(0, 0);
          fn(du.origin(), srcU, fourcc == kNV12 ? nullptr : dv.origin(), fourcc == kNV12 ? nullptr : srcV, count);
          for (int x = 0; x < step * n; ++x) {
            // An NV12 fill alternates the two source bytes, so byte 5 must equal source byte 1;
            // with a step of 1 the index is always 0.
            const int from = fill ? x % step : x;
            EXPECT_EQ(du.row(0)[x], srcU[from]) << x;
          }
          if (fourcc == kYV12) {
            for (int x = 0; x < n; ++x) EXPECT_EQ(dv.row(0)[x], srcV[fill ? 0 : x]) << x;
          }
          // Checked for NV12 too, where dv was never handed to the kernel.
          EXPECT_TRUE(du.GuardsIntact() && dv.GuardsIntact());
        }
      }
    }
  }
}

}  // namespace
