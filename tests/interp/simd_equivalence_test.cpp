// Every SIMD kernel against its portable twin, byte for byte, under each CPU
// mask: a kernel runs under a mask when the dispatch set would install it
// there (its slot's feature bit survives the mask) and the processor has the
// instruction sets it uses. Cases come from the shared harness table
// (misalignment, stride sign, data pattern, seed; odd widths for the rows),
// with equal weight lanes from 0 to 256. The 16x16 SSE2 SADs match at every
// threshold; the 8x8 SSE2 SADs always give the full SAD.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "interp/tweener_primitives.h"
#include "kernel_check.h"
#include "kernel_families.h"

namespace interptest {
namespace {

using kacheck::GuardedPlane;
using kacheck::KernelCase;

constexpr uint32_t kMmx = kaplat::kEdxMmx, kSse = kaplat::kEdxSse, kSse2 = kaplat::kEdxSse2;
const uint32_t kMasks[] = {kMmx, kSse2, kMmx | kSse2, 0xFFFFFFFFu};
const int kWeights[] = {0, 1, 12, 127, 128, 243, 255, 256};

// Would the dispatch set under `mask` install a kernel of slot bit `slot`
// that uses the instruction sets `uses`?
bool Installed(uint32_t mask, uint32_t slot, uint32_t uses) {
  const uint32_t cpu = DetectedFeatures();
  return (cpu & mask & slot) != 0 && (cpu & uses) == uses;
}

std::string MaskName(uint32_t m) {
  char buf[24];
  snprintf(buf, sizeof buf, "mask 0x%08X", m);
  return buf;
}

// The four sources of one block case, sharing one stride as the record
// demands, each with its own misalignment.
struct BlockSources {
  GuardedPlane a, b, p1, p2;
  BlockSources(int block, const KernelCase& c)
      : a(block + 1, block + 1, c.misalign, c.negative), b(block + 1, block + 1, (c.misalign + 3) % 16, c.negative),
        p1(block + 1, block + 1, (c.misalign + 7) % 16, c.negative),
        p2(block + 1, block + 1, (c.misalign + 11) % 16, c.negative) {
    kacheck::Rng rng(c.seed);
    a.Fill(c.pattern, rng);
    b.Fill(kacheck::Pattern::kRandom, rng);
    p1.Fill(c.pattern, rng);
    p2.Fill(kacheck::Pattern::kRandom, rng);
  }
  BlockJob Job(GuardedPlane& dst, int weight) {
    BlockJob j = {dst.origin(), a.origin(), b.origin(), p1.origin(), p2.origin(),
                  static_cast<int32_t>(dst.stride()), static_cast<int32_t>(a.stride()), 0x5A5A5A5Au, {}};
    for (int16_t& lane : j.weight) lane = static_cast<int16_t>(weight);
    return j;
  }
};

// Runs `simd` and `portable` on the same job into two noisy guarded blocks
// and reports the first difference.
std::string CompareBlock(BlockKernel simd, BlockKernel portable, int block, BlockSources& src, int weight,
                         const KernelCase& c) {
  GuardedPlane want(block, block, (c.misalign + 5) % 16, !c.negative, 3), got(block, block, c.misalign, c.negative, 9);
  kacheck::Rng rng(c.seed + 1);
  want.Fill(kacheck::Pattern::kRandom, rng);
  got.Fill(kacheck::Pattern::kRandom, rng);
  BlockJob jw = src.Job(want, weight), jg = src.Job(got, weight);
  portable(&jw);
  simd(&jg);
  TweenerEmms();
  if (!got.GuardsIntact()) return "wrote outside its block";
  return got.FirstDifference(want);
}

struct FamilyPair {
  int simd, portable;  // indices into BimedFamilies()
};

TEST(SimdEquivalence, MedianBlendMembersGiveThePortableBytes) {
  const FamilyPair pairs[] = {{2, 0}, {3, 1}};
  for (uint32_t mask : kMasks) {
    if (!Installed(mask, kSse2, kSse2)) continue;
    for (const FamilyPair& p : pairs) {
      const BimedFamily &simd = BimedFamilies()[p.simd], &portable = BimedFamilies()[p.portable];
      int i = 0, failures = 0;
      for (const KernelCase& c : kacheck::StandardCases()) {
        BlockSources src(simd.block, c);
        const int w = kWeights[i++ % 8];
        for (size_t m = 0; m < simd.members.size(); ++m) {
          const std::string diff = CompareBlock(simd.members[m].fn, portable.members[m].fn, simd.block, src, w, c);
          if (!diff.empty()) {
            ADD_FAILURE() << MaskName(mask) << " " << simd.members[m].name << " " << kacheck::Describe(c) << " w " << w
                          << ": " << diff;
            if (++failures >= 10) return;
          }
        }
      }
    }
  }
}

TEST(SimdEquivalence, BlockPrimitivesGiveThePortableBytes) {
  struct Pair {
    const char* name;
    BlockKernel simd, portable;
    int block;
    uint32_t slot, uses;
  } pairs[] = {
      {"TweenerBlend8x8_MMX", TweenerBlend8x8_MMX, TweenerBlend8x8_C, 8, kMmx, kMmx},
      {"TweenerBlend16x16_MMX", TweenerBlend16x16_MMX, TweenerBlend16x16_C, 16, kMmx, kMmx},
      {"TweenerBlend16x16_SSE2", TweenerBlend16x16_SSE2, TweenerBlend16x16_C, 16, kSse2, kSse2},
      {"TweenerCopy8x8_MMX", TweenerCopy8x8_MMX, TweenerCopy8x8_C, 8, kMmx, kMmx},
      {"TweenerCopy16x16_MMX", TweenerCopy16x16_MMX, TweenerCopy16x16_C, 16, kMmx, kMmx},
      {"TweenerBimedFullPel8_MMX", TweenerBimedFullPel8_MMX, TweenerBimedFullPel8_C, 8, kSse2, kMmx | kSse},
      {"TweenerBimedFullPel16_SSE2", TweenerBimedFullPel16_SSE2, TweenerBimedFullPel16_C, 16, kSse2, kSse2},
  };
  for (uint32_t mask : kMasks)
    for (const Pair& p : pairs) {
      if (!Installed(mask, p.slot, p.uses)) continue;
      int i = 0;
      for (const KernelCase& c : kacheck::StandardCases()) {
        BlockSources src(p.block, c);
        const int w = kWeights[i++ % 8];
        EXPECT_EQ(CompareBlock(p.simd, p.portable, p.block, src, w, c), "")
            << MaskName(mask) << " " << p.name << " " << kacheck::Describe(c) << " w " << w;
      }
    }
}

TEST(SimdEquivalence, RowKernelsGiveThePortableBytes) {
  struct BlendPair {
    const char* name;
    RowBlendKernel simd;
    uint32_t slot, uses;
    bool aligned_dst;
  } blends[] = {{"TweenerBlendRow_MMX", TweenerBlendRow_MMX, kMmx, kMmx, false},
                {"TweenerBlendRow_SSE2", TweenerBlendRow_SSE2, kSse2, kSse2, false},
                {"TweenerBlendRowNT_SSE2", TweenerBlendRowNT_SSE2, kSse2, kSse2, true}};
  for (uint32_t mask : kMasks) {
    int i = 0;
    for (const KernelCase& c : kacheck::StandardCases(1)) {
      kacheck::Rng rng(c.seed);
      GuardedPlane a(c.width, 1, c.misalign), b(c.width, 1, (c.misalign + 7) % 16);
      a.Fill(c.pattern, rng);
      b.Fill(kacheck::Pattern::kRandom, rng);
      const int w = kWeights[i++ % 8];
      for (const BlendPair& p : blends) {
        if (!Installed(mask, p.slot, p.uses)) continue;
        GuardedPlane want(c.width, 1, 1), got(c.width, 1, p.aligned_dst ? 0 : (c.misalign + 9) % 16);
        TweenerBlendRow_C(want.row(0), a.row(0), b.row(0), w, c.width);
        p.simd(got.row(0), a.row(0), b.row(0), w, c.width);
        TweenerEmms();
        EXPECT_EQ(got.FirstDifference(want), "") << MaskName(mask) << " " << p.name << " " << kacheck::Describe(c);
        EXPECT_TRUE(got.GuardsIntact()) << p.name << " " << kacheck::Describe(c);
      }
      if (Installed(mask, kMmx, kMmx)) {
        GuardedPlane got(c.width, 1, (c.misalign + 3) % 16);
        TweenerCopyRow_MMX(got.row(0), a.row(0), c.width);
        TweenerEmms();
        EXPECT_EQ(got.FirstDifference(a), "") << MaskName(mask) << " TweenerCopyRow_MMX " << kacheck::Describe(c);
        EXPECT_TRUE(got.GuardsIntact()) << "TweenerCopyRow_MMX " << kacheck::Describe(c);
      }
    }
  }
}

TEST(SimdEquivalence, SadMembersGiveThePortableCosts) {
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  for (uint32_t mask : kMasks) {
    if (!Installed(mask, kSse2, kSse2)) continue;
    for (int f = 0; f < 2; ++f) {
      const SadFamily &portable = SadFamilies()[f], &simd = SadFamilies()[f + 2];
      const int B = simd.block;
      for (const KernelCase& c : kacheck::StandardCases()) {
        // The current block and the reference share one stride.
        GuardedPlane cur(B + 1, B + 1, c.misalign, c.negative), ref(B + 1, B + 1, (c.misalign + 5) % 16, c.negative);
        kacheck::Rng rng(c.seed);
        cur.Fill(kacheck::Pattern::kRandom, rng);
        ref.Fill(c.pattern, rng);
        const int32_t s = static_cast<int32_t>(cur.stride());
        for (size_t m = 0; m < simd.members.size(); ++m) {
          const int32_t full = portable.members[m].fn(cur.origin(), ref.origin(), s, kMax);
          for (int32_t t : {-1, 0, 1, full / 3, full - 1, full, full + 1, kMax}) {
            const int32_t want = B == 16 ? portable.members[m].fn(cur.origin(), ref.origin(), s, t) : full;
            ASSERT_EQ(simd.members[m].fn(cur.origin(), ref.origin(), s, t), want)
                << MaskName(mask) << " " << simd.members[m].name << " threshold " << t << " " << kacheck::Describe(c);
          }
        }
        // The full-block 16x16 SSE2 SAD has no early exit either.
        if (B == 16) {
          const int32_t full0 = Sad16_C_x0y0(cur.origin(), ref.origin(), s, kMax);
          for (int32_t t : {-1, 0, full0 / 2, kMax})
            ASSERT_EQ(TweenerSad16x16_SSE2(cur.origin(), ref.origin(), s, t), full0) << kacheck::Describe(c);
        }
      }
    }
  }
}

}  // namespace
}  // namespace interptest
