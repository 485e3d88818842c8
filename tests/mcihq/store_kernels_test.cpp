// Block stores into the band and band flushes into the output, every slot
// under every CPU mask against the cross-fade formula: predictions and bands
// read from fenced rectangles, bands and outputs written inside canaries.
#include <gtest/gtest.h>

#include <vector>

#include "mcihq_tables.h"

namespace {

using kacheck::GuardedPlane;
using namespace mcihqtest;

// Eighths of the old value that are kept, by column when a store ramps into the band and by row
// when a flush ramps into the output. The new value gets the remainder up to 8.
const int kLumaW[8] = {7, 6, 5, 4, 4, 3, 2, 1};
// Rounding term by row for luma flushes. It is 4 where the weight is 4, so 0 fading to 255 gives
// (4 * 255 + 4) >> 3 = 128 there, while the column ramp, which adds 3 throughout, gives 127.
const int kLumaRowRound[8] = {3, 3, 3, 4, 4, 3, 3, 3};
// The same kind of weights for the four ramped chroma columns of a store or rows of a flush,
// counted in samples, so in NV12 a U and V pair shares one weight.
const int kChromaW[4] = {7, 5, 3, 1};

// Equal inputs come back unchanged, since (8 * v + 3) >> 3 is v. With old 0, fresh 255 and w 7 the
// result is (255 + 3) >> 3 = 32.
int Fade(int old, int fresh, int w, int round) { return (w * old + (8 - w) * fresh + round) >> 3; }

// What a store leaves in the band: the prediction (or the average of two),
// faded over the first `rampBytes` bytes when `ramp` is set.
struct StoreKind {
  bool avg, ramp;
};
// The index is the `kind` of the tests below: bit 0 averages, bit 1 ramps. The order has to match
// the switches that pick the slot, or a slot is held to another one's formula.
const StoreKind kStores[4] = {{false, false}, {true, false}, {false, true}, {true, true}};

// Expected 16x16 block, packed 16 to a row like the predictions. It reads the band's old bytes for
// the ramp, so it has to run before the store overwrites them.
std::vector<int> StoredLuma(const StoreKind& k, const GuardedPlane& band, const uint8_t* p1, const uint8_t* p2) {
  std::vector<int> want(256);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int fresh = k.avg ? Avg(p1[16 * y + x], p2[16 * y + x]) : p1[16 * y + x];
      // Only columns 0..7 mix with the old band; columns 8..15 take the prediction even in a
      // ramped store.
      want[16 * y + x] = k.ramp && x < 8 ? Fade(band.row(y)[x], fresh, kLumaW[x], 3) : fresh;
    }
  return want;
}

// One YV12 plane block of 8x8 (prediction stride 8), ramp on columns 0..3.
std::vector<int> StoredChromaPlane(const StoreKind& k, const GuardedPlane& band, const uint8_t* p1,
                                   const uint8_t* p2) {
  std::vector<int> want(64);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const int fresh = k.avg ? Avg(p1[8 * y + x], p2[8 * y + x]) : p1[8 * y + x];
      want[8 * y + x] = k.ramp && x < 4 ? Fade(band.row(y)[x], fresh, kChromaW[x], 3) : fresh;
    }
  return want;
}

// Describes the first differing byte, or returns an empty string when all agree, so comparing with
// "" prints the position and both values on failure. `want` must be packed at the plane's width,
// whatever the plane's stride.
std::string Mismatch(const GuardedPlane& got, const std::vector<int>& want) {
  for (int y = 0; y < got.rows(); ++y)
    for (int x = 0; x < got.width(); ++x)
      if (got.row(y)[x] != want[y * got.width() + x])
        return "x=" + std::to_string(x) + " y=" + std::to_string(y) + ": " + std::to_string(got.row(y)[x]) +
               " want " + std::to_string(want[y * got.width() + x]);
  return "";
}

// Seeded from case and salt alone, so refilling for another mask starts from the same bytes and
// one case's planes differ by salt. A zero-pattern case gets the maximum pattern instead: over
// equal old and new values a ramp would leave no trace.
void FillPlane(GuardedPlane& p, const SourceCase& c, unsigned salt) {
  kacheck::Rng rng(c.seed * 977 + salt);
  p.Fill(c.pattern == kacheck::Pattern::kZero ? kacheck::Pattern::kMax : kacheck::Pattern::kRandom, rng);
}

TEST(MciHqStores, LumaStoresUnderEveryMask) {
  for (const SourceCase& sc : SourceCases()) {
    // One row of 256 bytes is a 16x16 prediction without gaps; the store slots take no prediction
    // stride and rely on this packing.
    Source p1(256, 1, sc, 1), p2(256, 1, sc, 2);
    for (int kind = 0; kind < 4; ++kind)
      for (const Tables& t : TablesFor(kYV12)) {
        SCOPED_TRACE(Describe(sc) + " slot " + std::to_string(20 + kind) + " " + MaskName(t.mask));
        GuardedPlane band(16, 16, sc.seed % 16, sc.negative, 8 + sc.tail);
        FillPlane(band, sc, 3);
        // Taken before the call, because a ramped store reads and then replaces these band bytes.
        const std::vector<int> want = StoredLuma(kStores[kind], band, p1.at(0, 0), p2.at(0, 0));
        const MciHqPredictTable& pt = t.ctx->predict;
        switch (kind) {
          case 0: pt.storeLuma(p1.at(0, 0), band.origin(), band.stride()); break;
          case 1: pt.storeLumaAvg(p1.at(0, 0), p2.at(0, 0), band.origin(), band.stride()); break;
          case 2: pt.storeLumaRamp(p1.at(0, 0), band.origin(), band.stride()); break;
          case 3: pt.storeLumaAvgRamp(p1.at(0, 0), p2.at(0, 0), band.origin(), band.stride()); break;
        }
        // MMX code leaves the x87 registers marked as in use until an emms, which would upset
        // later floating-point work, so this comes between the slot and the checks.
        MciHqEmms();
        EXPECT_EQ(Mismatch(band, want), "");
        EXPECT_TRUE(band.GuardsIntact());
      }
  }
}

// The slots without averaging never receive the second predictions. One pitch serves both band
// planes, so U and V bands must have equal strides.
void CallChromaStore(const MciHqPredictTable& pt, int kind, const uint8_t* p1U, const uint8_t* p2U, uint8_t* bU,
                     const uint8_t* p1V, const uint8_t* p2V, uint8_t* bV, int32_t pitch) {
  switch (kind) {
    case 0: pt.storeChroma(p1U, bU, p1V, bV, pitch); break;
    case 1: pt.storeChromaAvg(p1U, p2U, bU, p1V, p2V, bV, pitch); break;
    case 2: pt.storeChromaRamp(p1U, bU, p1V, bV, pitch); break;
    case 3: pt.storeChromaAvgRamp(p1U, p2U, bU, p1V, p2V, bV, pitch); break;
  }
  MciHqEmms();
}

// YV12 blocks, and the NV12 block and band made by interleaving them: both
// must give the formula on each component; NV12 gets null V pointers.
TEST(MciHqStores, ChromaStoresUnderEveryMaskBothFormats) {
  for (const SourceCase& sc : SourceCases()) {
    Source u1(64, 1, sc, 1), u2(64, 1, sc, 2), v1(64, 1, sc, 3), v2(64, 1, sc, 4);
    Source uv1(128, 1, sc, 5), uv2(128, 1, sc, 6);
    // Both sides are packed, so interleaving the flat 64 samples also interleaves each row: U
    // sample 9, at x 1, y 1, goes to byte 18, which is byte 2 of the second 16-byte row.
    for (int i = 0; i < 64; ++i) {
      uv1.rect.row(0)[2 * i] = *u1.at(i, 0), uv1.rect.row(0)[2 * i + 1] = *v1.at(i, 0);
      uv2.rect.row(0)[2 * i] = *u2.at(i, 0), uv2.rect.row(0)[2 * i + 1] = *v2.at(i, 0);
    }
    for (int kind = 0; kind < 4; ++kind) {
      const int pad = 8 + sc.tail;
      // The old band is drawn once per kind and copied into each band under test, so both formats
      // and all masks start alike and share one expectation.
      GuardedPlane oldU(8, 8), oldV(8, 8);
      FillPlane(oldU, sc, 7);
      FillPlane(oldV, sc, 8);
      const std::vector<int> wantU = StoredChromaPlane(kStores[kind], oldU, u1.at(0, 0), u2.at(0, 0));
      const std::vector<int> wantV = StoredChromaPlane(kStores[kind], oldV, v1.at(0, 0), v2.at(0, 0));
      std::vector<int> wantUV(128);
      for (int i = 0; i < 64; ++i) wantUV[2 * i] = wantU[i], wantUV[2 * i + 1] = wantV[i];
      for (const Tables& t : TablesFor(kYV12)) {
        SCOPED_TRACE(Describe(sc) + " YV12 slot " + std::to_string(26 + kind) + " " + MaskName(t.mask));
        // Equal width, direction and padding for both planes, since only bU's stride is handed to
        // the store.
        GuardedPlane bU(8, 8, 3, sc.negative, pad), bV(8, 8, 9, sc.negative, pad);
        bU.CopyFrom(oldU);
        bV.CopyFrom(oldV);
        CallChromaStore(t.ctx->predict, kind, u1.at(0, 0), u2.at(0, 0), bU.origin(), v1.at(0, 0), v2.at(0, 0),
                        bV.origin(), bU.stride());
        EXPECT_EQ(Mismatch(bU, wantU), "");
        EXPECT_EQ(Mismatch(bV, wantV), "");
        EXPECT_TRUE(bU.GuardsIntact() && bV.GuardsIntact());
      }
      for (const Tables& t : TablesFor(kNV12)) {
        SCOPED_TRACE(Describe(sc) + " NV12 slot " + std::to_string(26 + kind) + " " + MaskName(t.mask));
        GuardedPlane b(16, 8, 5, sc.negative, pad);
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x) b.row(y)[2 * x] = oldU.row(y)[x], b.row(y)[2 * x + 1] = oldV.row(y)[x];
        CallChromaStore(t.ctx->predict, kind, uv1.at(0, 0), uv2.at(0, 0), b.origin(), nullptr, nullptr, nullptr,
                        b.stride());
        EXPECT_EQ(Mismatch(b, wantUV), "");
        EXPECT_TRUE(b.GuardsIntact());
      }
    }
  }
}

// The ramps' values at their extremes.
TEST(MciHqStores, RampValuesAtTheExtremes) {
  struct Case {
    int old, fresh;
    int luma[8];
    int chroma[4];
    int lumaRows[8];  // the row ramp rounds its middle rows up
  } const cases[] = {{0, 255, {32, 64, 96, 127, 127, 159, 191, 223}, {32, 96, 159, 223},
                      {32, 64, 96, 128, 128, 159, 191, 223}},
                     {255, 0, {223, 191, 159, 127, 127, 96, 64, 32}, {223, 159, 96, 32},
                      {223, 191, 159, 128, 128, 96, 64, 32}}};
  for (const Case& k : cases)
    for (const Tables& t : TablesFor(kYV12)) {
      SCOPED_TRACE(MaskName(t.mask));
      // A constant prediction serves as the luma block and as both chroma blocks. Every row of a
      // block is alike, so the checks look at the first row only.
      std::vector<uint8_t> pred(256, k.fresh), band(256, k.old), u(64, k.old), v(64, k.old);
      t.ctx->predict.storeLumaRamp(pred.data(), band.data(), 16);
      t.ctx->predict.storeChromaRamp(pred.data(), u.data(), pred.data(), v.data(), 8);
      MciHqEmms();
      for (int x = 0; x < 16; ++x) EXPECT_EQ(band[x], x < 8 ? k.luma[x] : k.fresh) << x;
      for (int x = 0; x < 8; ++x) EXPECT_EQ(u[x], x < 4 ? k.chroma[x] : k.fresh) << x;
      // Nine rows of three bytes: eight for the whole row ramp and one after it that must be a
      // plain copy. Here the output holds the old value and the band the fresh one; the check
      // reads the last column.
      std::vector<uint8_t> out(9 * 3, k.old), rows(9 * 3, k.fresh);
      t.ctx->predict.flushLuma(out.data(), rows.data(), 3, 3, 9, 3);
      MciHqEmms();
      for (int r = 0; r < 9; ++r) EXPECT_EQ(out[3 * r + 2], r < 8 ? k.lumaRows[r] : k.fresh) << r;
    }
}

// Output after a flush: rows 0..min(rows, limit) - 1 written, the first
// `rampRows` faded towards the band with `weights` and `rounds`.
std::vector<int> Flushed(const GuardedPlane& old, const Source& band, int rampRows, const int* weights,
                         const int* rounds) {
  // `old` is already cut to the rows a flush may write, so the whole plane is predicted. With
  // `rampRows` 0 this is a plain copy of the band; otherwise both tables need at least that many
  // entries.
  std::vector<int> want(old.width() * old.rows());
  for (int y = 0; y < old.rows(); ++y)
    for (int x = 0; x < old.width(); ++x)
      want[y * old.width() + x] =
          y < rampRows ? Fade(old.row(y)[x], *band.at(x, y), weights[y], rounds[y]) : *band.at(x, y);
  return want;
}

// `rows` is the count handed to the flush and may exceed what the band holds.
struct FlushCase {
  int width, rows;
};

TEST(MciHqFlushes, LumaFlushesWriteExactlyTheirRectangle) {
  const FlushCase cases[] = {{1, 1}, {7, 5}, {8, 8}, {9, 9}, {15, 16}, {16, 480}, {17, 9}, {33, 12}, {854, 9}, {854, 480}};
  const SourceCase data[] = {{kacheck::Pattern::kRandom, 0, false, 1}, {kacheck::Pattern::kExtremes, 0, true, 2}};
  for (const FlushCase& fc : cases)
    for (const SourceCase& sc : data)
      for (int later = 0; later < 2; ++later) {
        // The flush still gets the uncut `rows`. For 854x480 it is told 480 while band and output
        // have 16, so a slot that fails to stop by itself runs into the fence or the canaries.
        const int written = fc.rows < 16 ? fc.rows : 16;
        Source band(fc.width, written, sc, 1);
        GuardedPlane old(fc.width, written);
        FillPlane(old, sc, 2);
        // Only the later flush fades, over at most 8 rows: a height of 5 uses the weights 7, 6, 5,
        // 4, 4 and has no plain rows.
        const std::vector<int> want = Flushed(old, band, later ? (written < 8 ? written : 8) : 0, kLumaW, kLumaRowRound);
        for (const Tables& t : TablesFor(kYV12)) {
          SCOPED_TRACE(std::to_string(fc.width) + "x" + std::to_string(fc.rows) + " " + Describe(sc) + " slot " +
                       std::to_string(24 + later) + " " + MaskName(t.mask));
          GuardedPlane out(fc.width, written, fc.width % 13, !sc.negative, 8);
          // The later flush blends with what the output already holds, so each mask needs the same
          // old rows again.
          out.CopyFrom(old);
          const MciHqFlushLumaFn fn = later ? t.ctx->predict.flushLuma : t.ctx->predict.flushLumaFirst;
          fn(out.origin(), band.at(0, 0), band.rect.stride(), fc.width, fc.rows, out.stride());
          MciHqEmms();
          EXPECT_EQ(Mismatch(out, want), "");
          EXPECT_TRUE(out.GuardsIntact());
        }
      }
}

// A chroma band holds 8 rows: a flush writes at most 8, however many remain.
TEST(MciHqFlushes, ChromaFlushesWriteExactlyTheirRectangleBothFormats) {
  const FlushCase cases[] = {{1, 1}, {3, 3}, {4, 4}, {5, 5}, {8, 8}, {9, 9}, {427, 4}, {427, 240}};
  const int chromaRounds[4] = {3, 3, 3, 3};
  const SourceCase sc = {kacheck::Pattern::kRandom, 0, false, 3};
  for (const FlushCase& fc : cases)
    for (int later = 0; later < 2; ++later) {
      // At 5 rows, four are faded and the fifth is copied; at 3 rows, all are faded with 7, 5, 3
      // and the last weight goes unused.
      const int written = fc.rows < 8 ? fc.rows : 8, ramp = later ? (written < 4 ? written : 4) : 0;
      Source bandU(fc.width, written, sc, 1), bandV(fc.width, written, sc, 2);
      FencedRows bandUV(2 * fc.width, written);
      GuardedPlane oldU(fc.width, written), oldV(fc.width, written);
      FillPlane(oldU, sc, 3);
      FillPlane(oldV, sc, 4);
      for (int y = 0; y < written; ++y)
        for (int x = 0; x < fc.width; ++x)
          bandUV.row(y)[2 * x] = *bandU.at(x, y), bandUV.row(y)[2 * x + 1] = *bandV.at(x, y);
      const std::vector<int> wantU = Flushed(oldU, bandU, ramp, kChromaW, chromaRounds);
      const std::vector<int> wantV = Flushed(oldV, bandV, ramp, kChromaW, chromaRounds);
      std::vector<int> wantUV(2 * wantU.size());
      for (size_t i = 0; i < wantU.size(); ++i) wantUV[2 * i] = wantU[i], wantUV[2 * i + 1] = wantV[i];
      for (const Tables& t : TablesFor(kYV12)) {
        SCOPED_TRACE(std::to_string(fc.width) + "x" + std::to_string(fc.rows) + " YV12 slot " +
                     std::to_string(30 + later) + " " + MaskName(t.mask));
        GuardedPlane u(fc.width, written, 1, true, 8), v(fc.width, written, 6, true, 8);
        u.CopyFrom(oldU);
        v.CopyFrom(oldV);
        const MciHqFlushChromaFn fn = later ? t.ctx->predict.flushChroma : t.ctx->predict.flushChromaFirst;
        // Band planes share one stride and so do output planes, which is why each pair is built
        // with the same width and layout.
        fn(u.origin(), bandU.at(0, 0), v.origin(), bandV.at(0, 0), bandU.rect.stride(), fc.width, fc.rows, u.stride());
        MciHqEmms();
        EXPECT_EQ(Mismatch(u, wantU), "");
        EXPECT_EQ(Mismatch(v, wantV), "");
        EXPECT_TRUE(u.GuardsIntact() && v.GuardsIntact());
      }
      for (const Tables& t : TablesFor(kNV12)) {
        SCOPED_TRACE(std::to_string(fc.width) + "x" + std::to_string(fc.rows) + " NV12 slot " +
                     std::to_string(30 + later) + " " + MaskName(t.mask));
        GuardedPlane uv(2 * fc.width, written, 3, false, 8);
        for (int y = 0; y < written; ++y)
          for (int x = 0; x < fc.width; ++x) uv.row(y)[2 * x] = oldU.row(y)[x], uv.row(y)[2 * x + 1] = oldV.row(y)[x];
        const MciHqFlushChromaFn fn = later ? t.ctx->predict.flushChroma : t.ctx->predict.flushChromaFirst;
        // The width stays in samples for NV12 too: 427 here means 854 bytes in each interleaved
        // row.
        fn(uv.origin(), bandUV.row(0), nullptr, nullptr, bandUV.stride(), fc.width, fc.rows, uv.stride());
        MciHqEmms();
        EXPECT_EQ(Mismatch(uv, wantUV), "");
        EXPECT_TRUE(uv.GuardsIntact());
      }
    }
}

}  // namespace
