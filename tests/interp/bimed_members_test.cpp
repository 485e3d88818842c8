// Every member of the four median-blend families against the reference, over
// one table of cases: isolation probes that let only A', only B' or only the
// blend reach the output, random and extreme data, the weights the renderer
// can pass and the edges of 0..256 (and, for the portable members, weights
// outside it, whose blend keeps its low 8 bits), signed and unequal strides,
// sources that end at no-access pages, garbage in the fields a member must not
// read, and a destination full of noise inside write guards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_scene.h"
#include "kernel_check.h"
#include "kernel_families.h"
#include "kernel_reference.h"

namespace interptest {
namespace {

struct BimedCase {
  Probe probe;
  int weight;
  int src_stride_extra;  // |src_stride| = block + 1 + extra; -1: every row fenced
  bool src_negative;
  int dst_pad;  // dst_stride = block + pad, signed by dst_negative
  bool dst_negative;
  int dst_misalign;
  unsigned seed;
  bool distinct_lanes = false;  // SSE2 members: lane x mod 8 weighs column x
};

const int kDistinctLanes[8] = {12, 40, 128, 200, 243, 1, 0, 256};

std::string Describe(const BimedCase& c) {
  char stride[32], buf[160];
  if (c.src_stride_extra < 0)
    snprintf(stride, sizeof stride, "%spage-pair (every row fenced)", c.src_negative ? "-" : "+");
  else
    snprintf(stride, sizeof stride, "%s(B+%d)", c.src_negative ? "-" : "+", 1 + c.src_stride_extra);
  snprintf(buf, sizeof buf, "%s w=%d%s src_stride=%s dst_stride=%s(B+%d) dst_misalign=%d seed=%u",
           ProbeName(c.probe), c.weight, c.distinct_lanes ? " (lanes differ)" : "", stride,
           c.dst_negative ? "-" : "+", c.dst_pad, c.dst_misalign, c.seed);
  return buf;
}

// The one table of cases; weights outside 0..256 only where the contract
// gives their result (the portable members' low 8 bits).
std::vector<BimedCase> Cases(bool portable) {
  std::vector<BimedCase> cases;
  const int weights[] = {0, 1, 12, 127, 128, 243, 255, 256};
  const Probe probes[] = {Probe::kOnlyA, Probe::kOnlyB, Probe::kOnlyBlend, Probe::kRandom};
  unsigned seed = 1;
  int i = 0;
  for (int w : weights)
    for (Probe p : probes) {
      cases.push_back({p, w, i % 6 - 1, i % 2 == 1, (i * 3) % 9, i % 3 == 2, (i * 5) % 16, seed++});
      ++i;
    }
  for (int w : {0, 128, 256}) cases.push_back({Probe::kExtremes, w, 2, false, 0, true, 1, seed++});
  if (portable)
    for (int w : {-1, 300, 511, -256}) cases.push_back({Probe::kRandom, w, 1, w < 0, 4, false, 3, seed++});
  else
    for (Probe p : {Probe::kRandom, Probe::kOnlyBlend})
      cases.push_back({p, kDistinctLanes[0], -1, false, 5, true, 7, seed++, true});
  return cases;
}

void CheckFamily(const BimedFamily& f) {
  if (f.sse2 && !HasSse2()) GTEST_SKIP() << "no SSE2";
  const int B = f.block;
  int failures = 0;
  for (const BimedCase& c : Cases(!f.sse2)) {
    const ptrdiff_t ss = (c.src_negative ? -1 : 1) *
                         (c.src_stride_extra < 0 ? kacheck::RowFencedStride() : B + 1 + c.src_stride_extra);
    BlockScene scene(B, ss, c.probe, c.seed);
    kacheck::Rng rng(c.seed * 7919u);
    for (const Member<BlockKernel>& m : f.members) {
      const NamedPair pos = PairFromName(m.name);
      ASSERT_GE(pos.index, 0) << m.name;
      kacheck::FencedWindow &a = scene.A(pos.a), &b = scene.B(pos.b);
      kacheck::GuardedPlane dst(B, B, c.dst_misalign, c.dst_negative, c.dst_pad);
      dst.Fill(kacheck::Pattern::kRandom, rng);  // the member must not depend on it

      BlockJob job;
      job.dst = dst.origin();
      job.refA = a.origin();
      job.refB = b.origin();
      job.P1 = scene.P1().origin();
      job.P2 = scene.P2().origin();
      job.dst_stride = static_cast<int32_t>(dst.stride());
      job.src_stride = static_cast<int32_t>(ss);
      job.kernel_index = static_cast<uint32_t>(rng());  // no member reads it
      for (int lane = 0; lane < 8; ++lane)
        job.weight[lane] = static_cast<int16_t>(c.distinct_lanes ? kDistinctLanes[lane]
                                                : lane == 0 || f.sse2 ? c.weight
                                                                      : static_cast<int>(rng()));

      kacheck::ReadFenceLabel() = m.name + " " + Describe(c);
      m.fn(&job);

      std::string diff;
      for (int y = 0; y < B && diff.empty(); ++y)
        for (int x = 0; x < B; ++x) {
          const int w = c.distinct_lanes ? kDistinctLanes[x % 8] : c.weight;
          const int want =
              BimedPixel(a.origin(), b.origin(), scene.P1().origin(), scene.P2().origin(), ss, x, y, pos.a, pos.b, w);
          if (dst.row(y)[x] != want) {
            diff = "x=" + std::to_string(x) + " y=" + std::to_string(y) + ": got " +
                   std::to_string(dst.row(y)[x]) + ", want " + std::to_string(want);
            break;
          }
        }
      if (!diff.empty() || !dst.GuardsIntact()) {
        ADD_FAILURE() << m.name << " " << Describe(c) << ": " << (diff.empty() ? "wrote outside its block" : diff);
        if (++failures >= 10) return;
      }
    }
  }
}

TEST(BimedMembers, Portable8x8MatchTheReference) { CheckFamily(BimedFamilies()[0]); }
TEST(BimedMembers, Portable16x16MatchTheReference) { CheckFamily(BimedFamilies()[1]); }
TEST(BimedMembers, Sse2_8x8MatchTheReference) { CheckFamily(BimedFamilies()[2]); }
TEST(BimedMembers, Sse2_16x16MatchTheReference) { CheckFamily(BimedFamilies()[3]); }

}  // namespace
}  // namespace interptest
