// Every member of the SAD and sub-pel copy families against the reference:
// SAD at thresholds around the running sums of its rows (the portable and
// 16x16 SSE2 members stop after the row that passes the threshold, the 8x8
// SSE2 members never stop), copies of the sampled window; sources end at
// no-access pages and the fields a copy must not read point at one.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "block_scene.h"
#include "interp/tweener_primitives.h"
#include "kernel_check.h"
#include "kernel_families.h"
#include "kernel_reference.h"

namespace interptest {
namespace {

enum class SadData { kRandom, kExtremes, kZeroAgainstFull, kEqualToPrediction };

struct SadCase {
  SadData data;
  bool every_row_fenced;
  int stride_sign;
  unsigned seed;
};

std::vector<SadCase> SadCases() {
  std::vector<SadCase> cases;
  unsigned seed = 11;
  const SadData kinds[] = {SadData::kRandom, SadData::kExtremes, SadData::kZeroAgainstFull,
                           SadData::kEqualToPrediction};
  for (SadData d : kinds)
    for (int variant = 0; variant < 3; ++variant)
      cases.push_back({d, variant != 1, variant == 2 ? -1 : 1, seed++});
  return cases;
}

// The thresholds a case is run at: the edges of the range and the running
// sums through a few rows, one below, at and one above each.
std::vector<int32_t> Thresholds(const uint8_t* cur, const uint8_t* ref, ptrdiff_t stride, int block, Position q) {
  std::vector<int32_t> t = {-1, 0, std::numeric_limits<int32_t>::max()};
  int32_t sum = 0;
  for (int y = 0; y < block; ++y) {
    for (int x = 0; x < block; ++x) sum += std::abs(cur[y * stride + x] - Sample(ref, stride, x, y, q.fx, q.fy));
    if (y == 0 || y == block / 2 || y == block - 1)
      for (int d : {-1, 0, 1}) t.push_back(sum + d);
  }
  return t;
}

void CheckSadFamily(const SadFamily& f) {
  if (f.sse2 && !HasSse2()) GTEST_SKIP() << "no SSE2";
  const int B = f.block;
  // The 8x8 SSE2 members have no early exit; all others test after every row.
  const int rows_per_check = f.sse2 && B == 8 ? 0 : 1;
  int failures = 0;
  for (const SadCase& c : SadCases()) {
    const ptrdiff_t ss = c.stride_sign * (c.every_row_fenced ? kacheck::RowFencedStride() : B + 3);
    BlockScene scene(B, ss, c.data == SadData::kExtremes ? Probe::kExtremes : Probe::kRandom, c.seed);
    for (const Member<SadKernel>& m : f.members) {
      Position q;
      ASSERT_GE(CodeFromName(m.name, &q), 0) << m.name;
      kacheck::FencedWindow &cur = scene.P1(), &ref = scene.A(q);
      if (c.data == SadData::kZeroAgainstFull) {
        cur.FillConstant(0);
        ref.FillConstant(255);
      } else if (c.data == SadData::kEqualToPrediction) {
        for (int y = 0; y < B; ++y)
          for (int x = 0; x < B; ++x) cur.at(x, y) = static_cast<uint8_t>(Sample(ref.origin(), ss, x, y, q.fx, q.fy));
      }
      for (int32_t t : Thresholds(cur.origin(), ref.origin(), ss, B, q)) {
        const std::string label = m.name + " threshold " + std::to_string(t) + " case seed " + std::to_string(c.seed);
        kacheck::ReadFenceLabel() = label;
        const int32_t got = m.fn(cur.origin(), ref.origin(), static_cast<int32_t>(ss), t);
        const int32_t want = Sad(cur.origin(), ref.origin(), ss, B, q, t, rows_per_check);
        if (got != want) {
          ADD_FAILURE() << label << ": got " << got << ", want " << want;
          if (++failures >= 10) return;
        }
        if (c.data == SadData::kEqualToPrediction) {
          EXPECT_EQ(got, 0) << label;
        }
        if (c.data == SadData::kZeroAgainstFull && t == std::numeric_limits<int32_t>::max()) {
          EXPECT_EQ(got, 255 * B * B) << label;
        }
      }
    }
  }
}

TEST(SadMembers, Portable8x8MatchTheReference) { CheckSadFamily(SadFamilies()[0]); }
TEST(SadMembers, Portable16x16MatchTheReference) { CheckSadFamily(SadFamilies()[1]); }
TEST(SadMembers, Sse2_8x8ReturnTheFullSad) { CheckSadFamily(SadFamilies()[2]); }
TEST(SadMembers, Sse2_16x16MatchTheReference) { CheckSadFamily(SadFamilies()[3]); }

// The full-block SADs of the dispatch set: the MMX-register forms test the
// threshold after every group of 4 rows (8x8) or 2 rows (16x16), the SSE2
// form never.
TEST(SadMembers, FullBlockFormsMatchTheReference) {
  struct Form {
    const char* name;
    SadKernel fn;
    int block, rows_per_check;
    uint32_t needs;
  } forms[] = {{"TweenerSad8x8_MMX", TweenerSad8x8_MMX, 8, 4, kaplat::kEdxMmx | kaplat::kEdxSse},
               {"TweenerSad16x16_MMX", TweenerSad16x16_MMX, 16, 2, kaplat::kEdxMmx | kaplat::kEdxSse},
               {"TweenerSad16x16_SSE2", TweenerSad16x16_SSE2, 16, 0, kaplat::kEdxSse2}};
  const Position full{0, 0};
  for (const Form& f : forms) {
    if ((DetectedFeatures() & f.needs) != f.needs) continue;
    for (const SadCase& c : SadCases()) {
      const ptrdiff_t ss = c.stride_sign * (c.every_row_fenced ? kacheck::RowFencedStride() : f.block + 3);
      BlockScene scene(f.block, ss, c.data == SadData::kExtremes ? Probe::kExtremes : Probe::kRandom, c.seed);
      kacheck::FencedWindow &cur = scene.P1(), &ref = scene.A(full);
      if (c.data == SadData::kZeroAgainstFull) {
        cur.FillConstant(0);
        ref.FillConstant(255);
      } else if (c.data == SadData::kEqualToPrediction) {
        for (int y = 0; y < f.block; ++y)
          for (int x = 0; x < f.block; ++x) cur.at(x, y) = ref.at(x, y);
      }
      for (int32_t t : Thresholds(cur.origin(), ref.origin(), ss, f.block, full)) {
        kacheck::ReadFenceLabel() = std::string(f.name) + " threshold " + std::to_string(t);
        const int32_t got = f.fn(cur.origin(), ref.origin(), static_cast<int32_t>(ss), t);
        TweenerEmms();
        ASSERT_EQ(got, Sad(cur.origin(), ref.origin(), ss, f.block, full, t, f.rows_per_check))
            << kacheck::ReadFenceLabel() << " seed " << c.seed;
      }
    }
  }
}

void CheckPutFamily(const SubpelFamily& f) {
  const int B = f.block;
  const Probe probes[] = {Probe::kRandom, Probe::kExtremes};
  unsigned seed = 40;
  int failures = 0;
  for (int variant = 0; variant < 6; ++variant) {
    const ptrdiff_t ss = (variant % 3 == 2 ? -1 : 1) * (variant < 3 ? kacheck::RowFencedStride() : B + 1 + variant);
    BlockScene scene(B, ss, probes[variant % 2], seed++);
    kacheck::Rng rng(seed);
    for (const Member<BlockKernel>& m : f.members) {
      Position q;
      ASSERT_GE(CodeFromName(m.name, &q), 0) << m.name;
      kacheck::FencedWindow& src = scene.A(q);
      kacheck::GuardedPlane dst(B, B, variant * 3, variant % 2 == 1, variant * 2);
      dst.Fill(kacheck::Pattern::kRandom, rng);
      BlockJob job;
      job.dst = dst.origin();
      job.refA = src.origin();
      job.refB = job.P1 = job.P2 = kacheck::NoAccessPointer();  // a copy reads refA alone
      job.dst_stride = static_cast<int32_t>(dst.stride());
      job.src_stride = static_cast<int32_t>(ss);
      job.kernel_index = static_cast<uint32_t>(rng());
      for (int16_t& lane : job.weight) lane = static_cast<int16_t>(rng());
      kacheck::ReadFenceLabel() = m.name + " variant " + std::to_string(variant);
      m.fn(&job);
      bool same = dst.GuardsIntact();
      for (int y = 0; y < B; ++y)
        for (int x = 0; x < B; ++x) same = same && dst.row(y)[x] == Sample(src.origin(), ss, x, y, q.fx, q.fy);
      if (!same) {
        ADD_FAILURE() << m.name << " variant " << variant << ": block differs from the reference or guards broken";
        if (++failures >= 10) return;
      }
    }
  }
}

TEST(PutMembers, EveryMemberCopiesTheSampledWindow) {
  for (const SubpelFamily& f : PutFamilies()) {
    SCOPED_TRACE(f.label);
    CheckPutFamily(f);
  }
}

}  // namespace
}  // namespace interptest
