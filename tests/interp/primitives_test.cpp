// The dispatch set's fixed operations, every form against the reference:
// row operations over odd widths in guarded rows, block operations in fenced
// windows with the fields they must not read pointing at a no-access page,
// the memory touch inside exactly its window, the cache hints on no-access
// memory, and the end-of-SIMD hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_scene.h"
#include "interp/tweener_primitives.h"
#include "kernel_check.h"
#include "kernel_families.h"
#include "kernel_reference.h"

namespace interptest {
namespace {

using kacheck::GuardedPlane;

// All the bits asked for must be present. A mask of 0 passes on any processor, which is how the
// portable forms always run.
bool Has(uint32_t needs) { return (DetectedFeatures() & needs) == needs; }
// Each mask names the older sets as well, because DetectedFeatures can clear SSE and leave SSE2
// set; an SSE2 form then counts as not runnable.
constexpr uint32_t kMmx = kaplat::kEdxMmx, kMmxSse = kaplat::kEdxMmx | kaplat::kEdxSse,
                   kSse2 = kaplat::kEdxSse2 | kaplat::kEdxSse | kaplat::kEdxMmx;

// Weight 0 gives the second source alone and 256 the first alone; the others sit beside those ends
// and around the middle.
const int kWeights[] = {0, 1, 12, 127, 128, 243, 255, 256};
// Outside 0..256 the blend can leave the byte range and only its low 8 bits count. With sources
// 255 and 0, weight -1 gives -255 / 256, floored to -1, stored as 255; with 200 and 0, weight 511
// gives 399, stored as 143.
const int kWrappingWeights[] = {-1, 300, -256, 511};

// Random source rows of `width` bytes at their own offsets.
struct SourceRows {
  GuardedPlane a, b, c;
  // The three offsets always differ modulo 16, so a kernel cannot rely on its sources being
  // aligned alike. Seed 100 gives 4, 9 and 13.
  SourceRows(int width, unsigned seed, kacheck::Pattern p)
      : a(width, 1, seed % 16), b(width, 1, (seed + 5) % 16), c(width, 1, (seed + 9) % 16) {
    kacheck::Rng rng(seed);
    // Only the first source takes the requested pattern; the other two stay random.
    a.Fill(p, rng);
    b.Fill(kacheck::Pattern::kRandom, rng);
    c.Fill(kacheck::Pattern::kRandom, rng);
  }
};

kacheck::Pattern PatternOf(int i) {
  const kacheck::Pattern p[] = {kacheck::Pattern::kRandom, kacheck::Pattern::kExtremes, kacheck::Pattern::kRamp};
  return p[i % 3];
}

struct RowBlendForm {
  const char* name;
  RowBlendKernel fn;
  uint32_t needs;
  bool aligned_dst;   // streaming stores
  bool any_weight;    // the portable form's low 8 bits outside 0..256
};

TEST(RowPrimitives, BlendRowsMatchTheReference) {
  // TweenerBlendRowNT_SSE2 is listed twice: once with dst at offset 0, where streaming stores can
  // be used, and once off a 16-byte boundary, where it must still give the same bytes.
  const RowBlendForm forms[] = {{"TweenerBlendRow_C", TweenerBlendRow_C, 0, false, true},
                                {"TweenerBlendRow_MMX", TweenerBlendRow_MMX, kMmx, false, false},
                                {"TweenerBlendRow_SSE2", TweenerBlendRow_SSE2, kSse2, false, false},
                                {"TweenerBlendRowNT_SSE2", TweenerBlendRowNT_SSE2, kSse2, true, false},
                                {"TweenerBlendRowNT_SSE2 off 16 bytes", TweenerBlendRowNT_SSE2, kSse2, false, false}};
  for (const RowBlendForm& f : forms) {
    if (!Has(f.needs)) continue;
    // Counts cases across all widths and weights, so each one gets a new seed, pattern and
    // destination offset.
    int i = 0;
    for (int width : kacheck::OddWidths()) {
      std::vector<int> weights(std::begin(kWeights), std::end(kWeights));
      if (f.any_weight) weights.insert(weights.end(), std::begin(kWrappingWeights), std::end(kWrappingWeights));
      for (int w : weights) {
        SCOPED_TRACE(std::string(f.name) + " width " + std::to_string(width) + " w " + std::to_string(w));
        const SourceRows src(width, 100 + i, PatternOf(i));
        // The unaligned offset stays within 1..15, never 0, and since 7 and 15 share no factor, 15
        // cases in a row visit every one of them.
        GuardedPlane dst(width, 1, f.aligned_dst ? 0 : 1 + (i * 7) % 15);
        ++i;
        f.fn(dst.row(0), src.a.row(0), src.b.row(0), w, width);
        // MMX registers share their state with the x87 unit, so that state is cleared before any
        // other code may use floating point. The call is made after the portable form too.
        TweenerEmms();
        for (int x = 0; x < width; ++x)
          ASSERT_EQ(dst.row(0)[x], Low8(Blend(src.a.row(0)[x], src.b.row(0)[x], w))) << "x " << x;
        ASSERT_TRUE(dst.GuardsIntact());
      }
    }
  }
}

// At weight 256 the result is the floored mean of a and b whatever c is: for a 100, b 50, c 60 it
// is 60 + (30 * 256) / 512 = 75. Weights -1 and 600 check that the low 8 bits are kept outside the
// usual range.
TEST(RowPrimitives, FieldInterpolationMatchesTheReference) {
  int i = 0;
  for (int width : kacheck::OddWidths())
    for (int w : {0, 1, 128, 255, 256, -1, 600}) {
      SCOPED_TRACE("width " + std::to_string(width) + " w " + std::to_string(w));
      const SourceRows src(width, 200 + i, PatternOf(i));
      GuardedPlane dst(width, 1, i++ % 16);
      TweenerFieldRowInterp_C(dst.row(0), src.a.row(0), src.b.row(0), src.c.row(0), w, width);
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(dst.row(0)[x], FieldInterp(src.a.row(0)[x], src.b.row(0)[x], src.c.row(0)[x], w)) << "x " << x;
      ASSERT_TRUE(dst.GuardsIntact());
    }
}

// The two forms differ by one on odd sums: 1 and 2 average to 1 in the C form and to 2 in the
// other. They are therefore not interchangeable byte for byte, and each is held to its own
// rounding.
TEST(RowPrimitives, AveragesRoundTheirOwnWay) {
  struct Form {
    const char* name;
    RowAverageKernel fn;
    uint32_t needs;
    int round;  // added before >> 1
  } forms[] = {{"TweenerAverageRow_C", TweenerAverageRow_C, 0, 0}, {"TweenerAverageRow_SSE2", TweenerAverageRow_SSE2, kMmxSse, 1}};
  for (const Form& f : forms) {
    if (!Has(f.needs)) continue;
    int i = 0;
    for (int width : kacheck::OddWidths()) {
      SCOPED_TRACE(std::string(f.name) + " width " + std::to_string(width));
      const SourceRows src(width, 300 + i, PatternOf(i));
      GuardedPlane dst(width, 1, i++ % 16);
      f.fn(dst.row(0), src.a.row(0), src.b.row(0), width);
      TweenerEmms();
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(dst.row(0)[x], (src.a.row(0)[x] + src.b.row(0)[x] + f.round) >> 1) << "x " << x;
      ASSERT_TRUE(dst.GuardsIntact());
    }
    // A row of width 0 has no byte that may be written, so even a single store shows up in the
    // guards.
    GuardedPlane untouched(0, 1);
    const uint8_t one = 1;
    f.fn(untouched.row(0), &one, &one, 0);
    f.fn(untouched.row(0), &one, &one, -5);
    EXPECT_TRUE(untouched.GuardsIntact()) << f.name << " wrote for a count of 0 or less";
  }
}

TEST(RowPrimitives, CopiesWriteExactlyTheCount) {
  struct Form {
    const char* name;
    RowCopyKernel fn;
    uint32_t needs;
  } forms[] = {{"TweenerCopyRow_C", TweenerCopyRow_C, 0}, {"TweenerCopyRow_MMX", TweenerCopyRow_MMX, kMmx}};
  for (const Form& f : forms) {
    if (!Has(f.needs)) continue;
    int i = 0;
    for (int width : kacheck::OddWidths()) {
      SCOPED_TRACE(std::string(f.name) + " width " + std::to_string(width));
      const SourceRows src(width, 400 + i, PatternOf(i));
      GuardedPlane dst(width, 1, i++ % 16);
      f.fn(dst.row(0), src.a.row(0), width);
      TweenerEmms();
      // FirstDifference gives an empty string when the two planes match.
      ASSERT_EQ(dst.FirstDifference(src.a), "");
      ASSERT_TRUE(dst.GuardsIntact());
    }
    GuardedPlane untouched(0, 1);
    // The source cannot be read at all, so a copy that loads anything before testing its count
    // faults here.
    f.fn(untouched.row(0), kacheck::NoAccessPointer(), 0);
    f.fn(untouched.row(0), kacheck::NoAccessPointer(), -9);
    TweenerEmms();
    EXPECT_TRUE(untouched.GuardsIntact()) << f.name << " wrote for a count of 0 or less";
  }
}

TEST(RowPrimitives, DeinterleavesSplitPairsAndLeaveAnOddByte) {
  for (int count : {-1, 0, 1, 7, 16, 33, 721}) {
    SCOPED_TRACE("count " + std::to_string(count));
    // An odd last byte belongs to no pair: a count of 7 gives 3 pairs, with bytes 0, 2, 4 in even,
    // 1, 3, 5 in odd, and byte 6 dropped. A count of 0 or less gives none.
    const int pairs = count > 0 ? count / 2 : 0;
    const SourceRows src(count > 0 ? count : 1, 500 + count, kacheck::Pattern::kRandom);
    for (int w : {0, 77, 256, 300}) {
      // Both outputs are exactly pairs wide, so storing the odd last byte would break a guard.
      GuardedPlane even(pairs, 1, 3), odd(pairs, 1, 6);
      TweenerBlendDeinterleaveRow_C(even.row(0), odd.row(0), src.a.row(0), src.b.row(0), w, count);
      for (int k = 0; k < pairs; ++k) {
        ASSERT_EQ(even.row(0)[k], Low8(Blend(src.a.row(0)[2 * k], src.b.row(0)[2 * k], w)));
        ASSERT_EQ(odd.row(0)[k], Low8(Blend(src.a.row(0)[2 * k + 1], src.b.row(0)[2 * k + 1], w)));
      }
      ASSERT_TRUE(even.GuardsIntact() && odd.GuardsIntact());
    }
    GuardedPlane even(pairs, 1, 1), odd(pairs, 1, 2);
    TweenerDeinterleaveRow_C(even.row(0), odd.row(0), src.a.row(0), count);
    for (int k = 0; k < pairs; ++k) {
      ASSERT_EQ(even.row(0)[k], src.a.row(0)[2 * k]);
      ASSERT_EQ(odd.row(0)[k], src.a.row(0)[2 * k + 1]);
    }
    ASSERT_TRUE(even.GuardsIntact() && odd.GuardsIntact());
  }
}

// ---- Block operations --------------------------------------------------------

enum class BlockOp { kBlend, kCopy, kMedian };

struct BlockForm {
  const char* name;
  BlockKernel fn;
  int block;
  BlockOp op;
  int lanes;  // weight lanes read: column x uses lane x mod lanes
  uint32_t needs;
};

const BlockForm kBlockForms[] = {
    {"TweenerBlend8x8_C", TweenerBlend8x8_C, 8, BlockOp::kBlend, 1, 0},
    {"TweenerBlend16x16_C", TweenerBlend16x16_C, 16, BlockOp::kBlend, 1, 0},
    {"TweenerBlend8x8_MMX", TweenerBlend8x8_MMX, 8, BlockOp::kBlend, 4, kMmx},
    {"TweenerBlend16x16_MMX", TweenerBlend16x16_MMX, 16, BlockOp::kBlend, 4, kMmx},
    {"TweenerBlend16x16_SSE2", TweenerBlend16x16_SSE2, 16, BlockOp::kBlend, 8, kSse2},
    {"TweenerCopy8x8_C", TweenerCopy8x8_C, 8, BlockOp::kCopy, 1, 0},
    {"TweenerCopy16x16_C", TweenerCopy16x16_C, 16, BlockOp::kCopy, 1, 0},
    {"TweenerCopy8x8_MMX", TweenerCopy8x8_MMX, 8, BlockOp::kCopy, 1, kMmx},
    {"TweenerCopy16x16_MMX", TweenerCopy16x16_MMX, 16, BlockOp::kCopy, 1, kMmx},
    {"TweenerBimedFullPel8_C", TweenerBimedFullPel8_C, 8, BlockOp::kMedian, 1, 0},
    {"TweenerBimedFullPel16_C", TweenerBimedFullPel16_C, 16, BlockOp::kMedian, 1, 0},
    {"TweenerBimedFullPel8_MMX", TweenerBimedFullPel8_MMX, 8, BlockOp::kMedian, 4, kMmxSse},
    {"TweenerBimedFullPel16_SSE2", TweenerBimedFullPel16_SSE2, 16, BlockOp::kMedian, 8, kSse2},
};

TEST(BlockPrimitives, EveryFormMatchesTheReference) {
  // At full pel neither fraction is set, so the scene hands out B x B windows with no spare column
  // or row.
  const Position full{0, 0};
  for (const BlockForm& f : kBlockForms) {
    if (!Has(f.needs)) continue;
    const int B = f.block;
    const bool portable = f.needs == 0;
    // Equal lanes at every weight; per-lane weights for the SIMD forms; the
    // portable forms also at weights whose blend wraps, and with garbage in
    // lanes 1..7.
    std::vector<std::vector<int>> lane_sets;
    for (int w : kWeights) lane_sets.push_back(std::vector<int>(8, w));
    // The mixed set has a different weight in every lane, so a SIMD form that pairs a column with
    // the wrong lane gives wrong pixels; equal lanes would hide that.
    if (portable)
      for (int w : kWrappingWeights) lane_sets.push_back(std::vector<int>(8, w));
    else
      lane_sets.push_back({12, 40, 128, 200, 243, 1, 0, 256});
    int i = 0;
    for (const std::vector<int>& lanes : lane_sets) {
      // The sign flips on every case and the size changes every third one: B + 5, then the
      // row-fenced stride twice. Negative strides check that src_stride is treated as signed, and
      // both sizes meet BlockScene's minimum of B + 1.
      const ptrdiff_t ss = (i % 2 ? -1 : 1) * (i % 3 ? kacheck::RowFencedStride() : B + 5);
      const Probe probe = i % 4 == 3 ? Probe::kExtremes : Probe::kRandom;
      BlockScene scene(B, ss, probe, 600 + i);
      kacheck::Rng rng(700 + i);
      GuardedPlane dst(B, B, (i * 5) % 16, i % 3 == 1, i % 7);
      // Random bytes beforehand make a pixel the kernel forgot to write very likely to differ from
      // the expected one.
      dst.Fill(kacheck::Pattern::kRandom, rng);
      ++i;
      BlockJob job;
      job.dst = dst.origin();
      job.refA = scene.A(full).origin();
      // A copy may read refA only, and just the median may read P1 and P2; touching a field
      // outside that set faults.
      job.refB = f.op == BlockOp::kCopy ? kacheck::NoAccessPointer() : scene.B(full).origin();
      job.P1 = f.op == BlockOp::kMedian ? scene.P1().origin() : kacheck::NoAccessPointer();
      job.P2 = f.op == BlockOp::kMedian ? scene.P2().origin() : kacheck::NoAccessPointer();
      job.dst_stride = static_cast<int32_t>(dst.stride());
      job.src_stride = static_cast<int32_t>(ss);
      // These forms are called directly, not through a table, so their output must not depend on
      // the index; a random one shows if it does.
      job.kernel_index = static_cast<uint32_t>(rng());
      for (int lane = 0; lane < 8; ++lane)
        job.weight[lane] = static_cast<int16_t>(lane >= f.lanes && portable ? static_cast<int>(rng()) : lanes[lane]);
      const std::string label = std::string(f.name) + " case " + std::to_string(i);
      // A read past a fence faults inside the kernel, before any assertion can print its message,
      // so the label is stored ahead of the call.
      kacheck::ReadFenceLabel() = label;
      f.fn(&job);
      TweenerEmms();
      for (int y = 0; y < B; ++y)
        for (int x = 0; x < B; ++x) {
          // Column 13 takes lane 1 in a four-lane form and lane 5 in an eight-lane one, so with
          // the mixed set its weight is 40 or 1.
          const int w = lanes[x % f.lanes];
          const int a = job.refA[y * ss + x];
          // A copy expects the refA pixel itself; the other two operations replace this value.
          int want = a;
          if (f.op == BlockOp::kBlend) want = Low8(Blend(a, job.refB[y * ss + x], w));
          if (f.op == BlockOp::kMedian)
            want = BimedPixel(job.refA, job.refB, job.P1, job.P2, ss, x, y, full, full, w);
          ASSERT_EQ(dst.row(y)[x], want) << label << " x " << x << " y " << y;
        }
      ASSERT_TRUE(dst.GuardsIntact()) << label;
    }
  }
}

// The full-pel median gives the bytes of member 0 of the median blends.
TEST(BlockPrimitives, FullPelMedianIsMemberZero) {
  for (int B : {8, 16}) {
    BlockScene scene(B, B + 2, Probe::kRandom, 800 + B);
    GuardedPlane a(B, B), b(B, B);
    BlockJob job = {a.origin(), scene.A({0, 0}).origin(), scene.B({0, 0}).origin(), scene.P1().origin(),
                    scene.P2().origin(), static_cast<int32_t>(a.stride()), B + 2, 0, {99, 99, 99, 99, 99, 99, 99, 99}};
    (B == 8 ? TweenerBimedFullPel8_C : TweenerBimedFullPel16_C)(&job);
    // Only dst changes between the two calls. The stride of a still fits because b was built with
    // the same arguments.
    job.dst = b.origin();
    (B == 8 ? Bimed8_C_Ax0y0_Bx0y0 : Bimed16_C_Ax0y0_Bx0y0)(&job);
    EXPECT_EQ(a.FirstDifference(b), "") << B;
  }
}

// ---- Memory touch, cache hints, end of SIMD ------------------------------------

TEST(MemoryHints, TouchReadsOnlyItsLinePairs) {
  // The counts fit max(1, (bytes - 64) / 128 rounded up): 192 needs one pair, 196 needs two, and
  // 720 gives 656 / 128, so six. A negative size still touches one pair.
  struct Case {
    int bytes, pairs;
  } cases[] = {{1, 1}, {64, 1}, {192, 1}, {196, 2}, {256, 2}, {720, 6}, {-8, 1}};
  for (const Case& c : cases) {
    // The last word read ends 68 bytes into the last pair: fence right there.
    kacheck::FencedWindow window(128 * (c.pairs - 1) + 68, 1, 1);
    kacheck::ReadFenceLabel() = "TweenerTouchMemory bytes " + std::to_string(c.bytes);
    TweenerTouchMemory(window.origin(), c.bytes);
  }
}

// Nothing is compared: the test passes if every call returns. Prefetch instructions do not fault
// on a bad address, while an ordinary load in their place would.
TEST(MemoryHints, HintsNeverFault) {
  const uint8_t* nowhere = kacheck::NoAccessPointer();
  kacheck::ReadFenceLabel() = "cache hints on a no-access page";
  // Prefetch instructions arrived with SSE, so these three are gated; the calls after the block
  // run on any processor.
  if (Has(kMmxSse)) {
    TweenerPrefetchRange(nowhere, 720);
    TweenerPrefetchRows8(nowhere, 100);
    TweenerPrefetchRows16(nowhere, -100);
  }
  TweenerNoPrefetchRange(nowhere, 720);
  TweenerNoPrefetchRows(nowhere, 100);
  NoOpHook();
}

TEST(EndOfSimd, EmmsLeavesTheFloatingPointUnitUsable) {
  if (!Has(kMmx)) GTEST_SKIP() << "no MMX";
  uint8_t a[16], b[16], d[16];
  for (int i = 0; i < 16; ++i) a[i] = b[i] = static_cast<uint8_t>(i);
  TweenerBlendRow_MMX(d, a, b, 100, 16);  // leaves the MMX state dirty
  TweenerEmms();
  // volatile keeps the multiplication from being folded at compile time, so it really runs after
  // the MMX code. Where doubles go through the x87 unit, a missing EMMS would spoil the result;
  // 4.5 is exact in binary, so plain equality is enough.
  volatile double x = 1.5;
  x = x * 3.0;
  EXPECT_EQ(x, 4.5);
}

}  // namespace
}  // namespace interptest
