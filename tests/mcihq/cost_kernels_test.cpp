// Cost kernels: SADs with and without half-pel interpolation of the
// reference, and the block activity, every slot under every CPU mask against
// the sums written out here, with every area read from a fenced rectangle.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

#include "mcihq_tables.h"

namespace {

using namespace mcihqtest;

// Half-pel sample of component samples at `step` bytes apart.
int HalfPel(int phase, const Source& r, int x, int y, int step) {
  // Bit 0 of the phase asks for the half step to the right and bit 1 for the half step down, so
  // phase 3 is the diagonal. Neighbours are read just when their bit is set, which lets callers
  // leave out the extra column or row otherwise.
  const int hx = phase & 1, hy = phase >> 1;
  const int a = *r.at(x, y);
  // Two levels of round-up averaging, not one four-sample mean: for samples 1, 0, 0, 0 the inner
  // averages are 1 and 0 and the result is 1, while (1 + 2) >> 2 would be 0.
  if (hx && hy) return Avg(Avg(a, *r.at(x + step, y)), Avg(*r.at(x, y + 1), *r.at(x + step, y + 1)));
  if (hx) return Avg(a, *r.at(x + step, y));
  if (hy) return Avg(a, *r.at(x, y + 1));
  return a;
}

// `bytes` counts bytes, not component samples, and `step` moves just the horizontal neighbour in
// the reference. With step 2, interleaved U is averaged with U and V with V. The block itself is
// never interpolated.
int RefSad(int phase, const Source& ref, const Source& block, int bytes, int rows, int step) {
  int sum = 0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < bytes; ++x) sum += abs(HalfPel(phase, ref, x, y, step) - *block.at(x, y));
  return sum;
}

TEST(MciHqCost, LumaHalfPelSadsUnderEveryMask) {
  for (const SourceCase& sc : SourceCases())
    for (int phase = 0; phase < 4; ++phase) {
      // The reference gets its 17th column or row only in phases that interpolate that way, so
      // with tail 0 a kernel that reads one column too many faults. The salts, 0 to 3 against 9,
      // seed the two fills differently.
      Source ref(16 + (phase & 1), 16 + (phase >> 1), sc, phase), block(16, 16, sc, 9);
      const int want = RefSad(phase, ref, block, 16, 16, 1);
      for (const Tables& t : TablesFor(kYV12)) {
        SCOPED_TRACE(Describe(sc) + " slot " + std::to_string(phase) + " " + MaskName(t.mask));
        // One stride serves both pointers. That holds because both sources come from the same
        // case, and the fenced stride depends on its sign alone, not on the width.
        EXPECT_EQ(t.ctx->cost.sadLuma[phase](ref.at(0, 0), block.at(0, 0), ref.rect.stride()), want);
        // MMX shares its registers with the x87 stack, so the state is emptied before later code
        // may use floating point.
        MciHqEmms();
      }
    }
}

// YV12 planes and the interleaved NV12 plane give the same sum; NV12 reads no V.
TEST(MciHqCost, ChromaHalfPelSadsUnderEveryMaskBothFormats) {
  for (const SourceCase& sc : SourceCases())
    for (int phase = 0; phase < 4; ++phase) {
      const int cols = 8 + (phase & 1), rows = 8 + (phase >> 1);
      Source rU(cols, rows, sc, 1), rV(cols, rows, sc, 2), bU(8, 8, sc, 3), bV(8, 8, sc, 4);
      // The pattern fill of these two is overwritten in full below; the case matters here for its
      // tail and stride sign.
      Source rUV(2 * cols, rows, sc), bUV(16, 8, sc);
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
          rUV.rect.row(y)[2 * x] = *rU.at(x, y), rUV.rect.row(y)[2 * x + 1] = *rV.at(x, y);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          bUV.rect.row(y)[2 * x] = *bU.at(x, y), bUV.rect.row(y)[2 * x + 1] = *bV.at(x, y);
      const int want = RefSad(phase, rU, bU, 8, 8, 1) + RefSad(phase, rV, bV, 8, 8, 1);
      // Checks the reference against itself: 16 interleaved bytes at step 2 must equal the two
      // planar sums before a kernel is judged by them.
      ASSERT_EQ(RefSad(phase, rUV, bUV, 16, 8, 2), want);
      for (const Tables& t : TablesFor(kYV12)) {
        SCOPED_TRACE(Describe(sc) + " YV12 slot " + std::to_string(4 + phase) + " " + MaskName(t.mask));
        // Pointers go by component: reference U, block U, reference V, block V, with a single
        // stride for all four.
        EXPECT_EQ(t.ctx->cost.sadChroma[phase](rU.at(0, 0), bU.at(0, 0), rV.at(0, 0), bV.at(0, 0), rU.rect.stride()), want);
        MciHqEmms();
      }
      for (const Tables& t : TablesFor(kNV12)) {
        SCOPED_TRACE(Describe(sc) + " NV12 slot " + std::to_string(4 + phase) + " " + MaskName(t.mask));
        EXPECT_EQ(t.ctx->cost.sadChroma[phase](rUV.at(0, 0), bUV.at(0, 0), nullptr, nullptr, rUV.rect.stride()), want);
        MciHqEmms();
      }
    }
}

int RefArea(const Source& a, const Source& b, int bytes, int rows) {
  int sum = 0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < bytes; ++x) sum += abs(*a.at(x, y) - *b.at(x, y));
  return sum;
}

// Two areas with strides of opposite sign: row k meets row k.
TEST(MciHqCost, AreaSadsUnderEveryMaskBothFormats) {
  for (const SourceCase& sc : SourceCases()) {
    // Only the stride sign differs, so a kernel that used the first stride for both areas would
    // leave the second one's rows after row 0.
    SourceCase other = sc;
    other.negative = !sc.negative;
    // Luma 16x8 and 8x16.
    for (int tall = 0; tall < 2; ++tall) {
      const int bytes = tall ? 8 : 16, rows = tall ? 16 : 8;
      Source a(bytes, rows, sc, 1), b(bytes, rows, other, 2);
      const int want = RefArea(a, b, bytes, rows);
      for (const Tables& t : TablesFor(kYV12)) {
        SCOPED_TRACE(Describe(sc) + " slot " + std::to_string(9 + tall) + " " + MaskName(t.mask));
        const MciHqSadAreaFn fn = tall ? t.ctx->cost.sad8x16 : t.ctx->cost.sad16x8;
        EXPECT_EQ(fn(a.at(0, 0), a.rect.stride(), b.at(0, 0), b.rect.stride()), want);
        MciHqEmms();
      }
    }
    // Chroma 8x4 and 4x8 per component.
    for (int tall = 0; tall < 2; ++tall) {
      // Sizes are per component: 8x4 becomes 16 bytes by 4 rows in NV12, and 4x8 becomes 8 bytes
      // by 8 rows.
      const int cols = tall ? 4 : 8, rows = tall ? 8 : 4;
      Source aU(cols, rows, sc, 3), aV(cols, rows, sc, 4), bU(cols, rows, other, 5), bV(cols, rows, other, 6);
      Source aUV(2 * cols, rows, sc), bUV(2 * cols, rows, other);
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
          aUV.rect.row(y)[2 * x] = *aU.at(x, y), aUV.rect.row(y)[2 * x + 1] = *aV.at(x, y);
          bUV.rect.row(y)[2 * x] = *bU.at(x, y), bUV.rect.row(y)[2 * x + 1] = *bV.at(x, y);
        }
      const int want = RefArea(aU, bU, cols, rows) + RefArea(aV, bV, cols, rows);
      for (uint32_t fourcc : {kYV12, kNV12})
        for (const Tables& t : TablesFor(fourcc)) {
          SCOPED_TRACE(Describe(sc) + " fourcc " + std::to_string(fourcc) + " slot " + std::to_string(11 + tall) +
                       " " + MaskName(t.mask));
          // Unlike `sadChroma`, these take their pointers by area: U, V and stride of the first,
          // then of the second.
          const MciHqSadChromaAreaFn fn = tall ? t.ctx->cost.sadChroma4x8 : t.ctx->cost.sadChroma8x4;
          const int got = fourcc == kYV12
                              ? fn(aU.at(0, 0), aV.at(0, 0), aU.rect.stride(), bU.at(0, 0), bV.at(0, 0), bU.rect.stride())
                              : fn(aUV.at(0, 0), nullptr, aUV.rect.stride(), bUV.at(0, 0), nullptr, bUV.rect.stride());
          EXPECT_EQ(got, want);
          MciHqEmms();
        }
    }
  }
}

int RefActivity(const Source& w) {
  int sum = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) sum += *w.at(x, y);
  // Mean of 256 samples rounded to nearest: a sum of 127 gives 0, a sum of 128 gives 1.
  const int mean = (sum + 128) >> 8;
  int activity = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) activity += abs(*w.at(x, y) - mean);
  return activity;
}

TEST(MciHqCost, BlockActivityUnderEveryMask) {
  for (const SourceCase& sc : SourceCases()) {
    Source w(16, 16, sc);
    const int want = RefActivity(w);
    for (const Tables& t : TablesFor(kYV12)) {
      SCOPED_TRACE(Describe(sc) + " " + MaskName(t.mask));
      EXPECT_EQ(t.ctx->cost.activity(w.at(0, 0), w.rect.stride()), want);
      MciHqEmms();
    }
  }
}

// Known sums: extremes, the rounding of the mean, and of the half-pel samples.
TEST(MciHqCost, KnownSums) {
  struct Window {
    int value, others, count;  // `count` samples of `value`, the rest `others`
    // Last window: the sum 128 rounds to mean 1, giving 127 + 255 * 1 = 382; a truncated mean of 0
    // would give 128. The other three come out the same with either mean.
    int activity;
  } const windows[] = {{77, 77, 256, 0}, {255, 0, 128, 32640}, {0, 255, 1, 509}, {128, 0, 1, 382}};
  for (const Tables& t : TablesFor(kYV12)) {
    SCOPED_TRACE(MaskName(t.mask));
    for (const Window& k : windows) {
      std::vector<uint8_t> w(256, k.others);
      for (int i = 0; i < k.count; ++i) w[i] = k.value;
      EXPECT_EQ(t.ctx->cost.activity(w.data(), 16), k.activity) << k.value << "x" << k.count;
    }
    // 17 x 17 leaves room for the extra column and row of phase 3 around a 16x16 block.
    std::vector<uint8_t> zero(17 * 17, 0), full(17 * 17, 255), columns(17 * 17), dot(17 * 17, 0);
    // Parity is taken from the column, not from `i`: with an odd width, `i & 1` would make a
    // checkerboard.
    for (int i = 0; i < 17 * 17; ++i) columns[i] = (i % 17) & 1;
    // Row 1, column 1 at stride 17.
    dot[18] = 1;
    // Whole-pel columns hold 8 ones in each of 16 rows, 128. A horizontal half step averages 0
    // with 1, which rounds up to 1 everywhere, 256; a vertical one averages equal samples and
    // changes nothing.
    const int alternate[4] = {128, 256, 128, 256};
    for (int phase = 0; phase < 4; ++phase) {
      EXPECT_EQ(t.ctx->cost.sadLuma[phase](full.data(), zero.data(), 17), 65280) << phase;
      EXPECT_EQ(t.ctx->cost.sadLuma[phase](columns.data(), zero.data(), 17), alternate[phase]) << phase;
      EXPECT_EQ(t.ctx->cost.sadChroma[phase](full.data(), zero.data(), full.data(), zero.data(), 17), 32640);
    }
    // The dot lies in the 2x2 squares of four positions, and nested rounding lifts each to 1.
    EXPECT_EQ(t.ctx->cost.sadLuma[3](dot.data(), zero.data(), 17), 4);
    EXPECT_EQ(t.ctx->cost.sadChroma8x4(full.data(), full.data(), 17, zero.data(), zero.data(), 17), 16320);
    EXPECT_EQ(t.ctx->cost.sadChroma4x8(full.data(), full.data(), 17, zero.data(), zero.data(), 17), 16320);
    MciHqEmms();
  }
}

}  // namespace
