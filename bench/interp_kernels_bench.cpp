// The interpolator's sub-pel kernel families, portable against SSE2, by
// position class: the full-pel table (member 0 only), the half-pel table (the
// 16 members whose fractions are 0 or 2) and the quarter-pel table (every
// member). One iteration walks the blocks of a 1920x1088 luma plane through
// the class's table entries in turn and touches (reads plus writes) as many
// bytes as the yardstick's frame copy does, so the "x copy" column is the
// kernels' cost per byte against a plain copy's.
#include <stdint.h>

#include <limits>
#include <random>
#include <vector>

#include "bench.h"
#include "interp/kernel_tables.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1088;
constexpr int kStride = kWidth + 32;  // room for the 17th column and row
// The yardstick reads and writes one 1920x1080 YV12 frame.
constexpr double kYardstickBytes = 2.0 * 1920 * 1080 * 3 / 2;

struct Planes {
  std::vector<uint8_t> a, b, p1, p2, dst;
  Planes() {
    std::mt19937 rng(7);
    for (auto* v : {&a, &b, &p1, &p2, &dst}) {
      v->resize(static_cast<size_t>(kStride) * (kHeight + 1));
      for (uint8_t& x : *v) x = static_cast<uint8_t>(96 + (rng() & 0x3F));  // mild noise around grey
    }
  }
};

Planes& SharedPlanes() {
  static Planes p;
  return p;
}

// Bytes a member of table index j reads and writes: each reference's window
// (one more column where fx != 0, one more row where fy != 0) and, for the
// median blends, P1, P2 and the output block; for a SAD the current block.
int WindowBytes(int block, int code) {
  return (block + ((code >> 2) != 0)) * (block + ((code & 3) != 0));
}

struct Call {
  int entry;       // index into the table row
  size_t offset;   // block position in the planes
};

// The calls of one iteration: block positions in raster order, table
// entries in turn, until the bytes touched reach the yardstick's.
template <typename BytesOf>
std::vector<Call> PlanCalls(int block, int entries, BytesOf bytes_of) {
  std::vector<Call> calls;
  double bytes = 0;
  const int per_row = kWidth / block, rows = kHeight / block;
  for (int k = 0; bytes < kYardstickBytes; ++k) {
    const int bx = k % per_row, by = (k / per_row) % rows;
    const int entry = k % entries;
    calls.push_back({entry, static_cast<size_t>(by) * block * kStride + static_cast<size_t>(bx) * block});
    bytes += bytes_of(entry);
  }
  return calls;
}

void BenchBimed(kabench::Run& run, const BlockKernel* row, int block) {
  Planes& p = SharedPlanes();
  const std::vector<Call> calls = PlanCalls(block, 256, [&](int j) {
    return WindowBytes(block, j >> 4) + WindowBytes(block, j & 15) + 3 * block * block;
  });
  BlockJob job;
  job.dst_stride = job.src_stride = kStride;
  job.kernel_index = 0;
  for (int16_t& lane : job.weight) lane = 160;
  run.Measure([&] {
    for (const Call& c : calls) {
      job.dst = p.dst.data() + c.offset;
      job.refA = p.a.data() + c.offset;
      job.refB = p.b.data() + c.offset;
      job.P1 = p.p1.data() + c.offset;
      job.P2 = p.p2.data() + c.offset;
      row[c.entry](&job);
    }
    kabench::DoNotOptimize(p.dst.data());
  });
}

void BenchSad(kabench::Run& run, const SadKernel* row, int block) {
  Planes& p = SharedPlanes();
  const std::vector<Call> calls =
      PlanCalls(block, 16, [&](int j) { return WindowBytes(block, j) + block * block; });
  int32_t sink = 0;
  run.Measure([&] {
    for (const Call& c : calls)
      sink += row[c.entry](p.p1.data() + c.offset, p.a.data() + c.offset, kStride,
                           std::numeric_limits<int32_t>::max());
    kabench::DoNotOptimize(&sink);
  });
}

const TweenerKernelTablesC& C() { return TweenerKernelTables_C; }
const int kF = TWEENER_C_ROW_FULL, kH = TWEENER_C_ROW_HALF, kQ = TWEENER_C_ROW_QUARTER;
const int kSF = TWEENER_SSE2_ROW_FULL, kSH = TWEENER_SSE2_ROW_HALF, kSQ = TWEENER_SSE2_ROW_QUARTER;

}  // namespace

KA_BENCH("interp/bimed8_c_full", Bimed8CFull) { BenchBimed(run, C().bimed8[kF], 8); }
KA_BENCH("interp/bimed8_sse2_full", Bimed8Sse2Full) { BenchBimed(run, BimedSadTable8_SSE2.bimed[kSF], 8); }
KA_BENCH("interp/bimed8_c_half", Bimed8CHalf) { BenchBimed(run, C().bimed8[kH], 8); }
KA_BENCH("interp/bimed8_sse2_half", Bimed8Sse2Half) { BenchBimed(run, BimedSadTable8_SSE2.bimed[kSH], 8); }
KA_BENCH("interp/bimed8_c_quarter", Bimed8CQuarter) { BenchBimed(run, C().bimed8[kQ], 8); }
KA_BENCH("interp/bimed8_sse2_quarter", Bimed8Sse2Quarter) { BenchBimed(run, BimedSadTable8_SSE2.bimed[kSQ], 8); }
KA_BENCH("interp/bimed16_c_full", Bimed16CFull) { BenchBimed(run, C().bimed16[kF], 16); }
KA_BENCH("interp/bimed16_sse2_full", Bimed16Sse2Full) { BenchBimed(run, BimedSadTable16_SSE2.bimed[kSF], 16); }
KA_BENCH("interp/bimed16_c_half", Bimed16CHalf) { BenchBimed(run, C().bimed16[kH], 16); }
KA_BENCH("interp/bimed16_sse2_half", Bimed16Sse2Half) { BenchBimed(run, BimedSadTable16_SSE2.bimed[kSH], 16); }
KA_BENCH("interp/bimed16_c_quarter", Bimed16CQuarter) { BenchBimed(run, C().bimed16[kQ], 16); }
KA_BENCH("interp/bimed16_sse2_quarter", Bimed16Sse2Quarter) { BenchBimed(run, BimedSadTable16_SSE2.bimed[kSQ], 16); }
KA_BENCH("interp/sad8_c_full", Sad8CFull) { BenchSad(run, C().sad8[kF], 8); }
KA_BENCH("interp/sad8_sse2_full", Sad8Sse2Full) { BenchSad(run, BimedSadTable8_SSE2.sad[kSF], 8); }
KA_BENCH("interp/sad8_c_half", Sad8CHalf) { BenchSad(run, C().sad8[kH], 8); }
KA_BENCH("interp/sad8_sse2_half", Sad8Sse2Half) { BenchSad(run, BimedSadTable8_SSE2.sad[kSH], 8); }
KA_BENCH("interp/sad8_c_quarter", Sad8CQuarter) { BenchSad(run, C().sad8[kQ], 8); }
KA_BENCH("interp/sad8_sse2_quarter", Sad8Sse2Quarter) { BenchSad(run, BimedSadTable8_SSE2.sad[kSQ], 8); }
KA_BENCH("interp/sad16_c_full", Sad16CFull) { BenchSad(run, C().sad16[kF], 16); }
KA_BENCH("interp/sad16_sse2_full", Sad16Sse2Full) { BenchSad(run, BimedSadTable16_SSE2.sad[kSF], 16); }
KA_BENCH("interp/sad16_c_half", Sad16CHalf) { BenchSad(run, C().sad16[kH], 16); }
KA_BENCH("interp/sad16_sse2_half", Sad16Sse2Half) { BenchSad(run, BimedSadTable16_SSE2.sad[kSH], 16); }
KA_BENCH("interp/sad16_c_quarter", Sad16CQuarter) { BenchSad(run, C().sad16[kQ], 16); }
KA_BENCH("interp/sad16_sse2_quarter", Sad16Sse2Quarter) { BenchSad(run, BimedSadTable16_SSE2.sad[kSQ], 16); }
