// Every SIMD kernel of the super-resolution library against its portable
// twin, slot by slot, under each CPU mask, on random and adversarial data;
// then whole upscales with the portable table forced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "kernel_check.h"
#include "platform/cpu/cpu_probe.h"
#include "superres/superres_context.h"

using kacheck::GuardedPlane;
using kacheck::Pattern;

namespace {

struct Mask {
  const char* name;
  uint32_t edx;
};
const Mask kMasks[] = {{"mmx", kSrCpuMmx},
                       {"mmx+sse", kSrCpuMmx | kSrCpuSse},
                       {"cmov", kSrCpuCmov},
                       {"all", 0xFFFFFFFFu}};

uint32_t ProcessorEdx() { return kaplat::ReadCpuid().edx1; }

SuperRes2xDspTable Table(uint32_t edx) {
  SuperRes2xDspTable t;
  SuperRes2xFillTable(&t, edx & ProcessorEdx());
  return t;
}

const void* const* Slots(const SuperRes2xDspTable& t) {
  return reinterpret_cast<const void* const*>(&t);
}

const Pattern kPatterns[] = {Pattern::kRandom, Pattern::kExtremes, Pattern::kMax, Pattern::kZero,
                             Pattern::kAlternate, Pattern::kRamp};

// The planes one kernel call sees. in and out share a geometry (several slots
// take one pitch for both); extra has its own. Kernels read up to 12 bytes
// and 8 lines around the point they are given.
struct Planes {
  static constexpr int kMarginX = 16, kMarginY = 10;
  GuardedPlane in, out, extra;
  Planes(int w, int rows, int misalign, bool neg)
      : in(w + 2 * kMarginX, rows + 2 * kMarginY, misalign, neg),
        out(w + 2 * kMarginX, rows + 2 * kMarginY, (misalign * 3) % 17, neg),
        extra(w + 2 * kMarginX, rows + 2 * kMarginY, (misalign * 7) % 13, !neg) {}
  uint8_t* At(GuardedPlane& p) { return p.row(kMarginY) + kMarginX; }
  int32_t Pitch() { return int32_t(in.stride()); }
};

// Runs call with the portable and the SIMD table on identical planes and
// compares results, every plane and the guards.
using Call = std::function<int32_t(const SuperRes2xDspTable&, Planes&)>;

void Compare(const SuperRes2xDspTable& ref, const SuperRes2xDspTable& simd, int w, int rows,
             const char* what, const Call& call, bool positiveOnly = false) {
  for (int variant = 0; variant < 12; ++variant) {
    const Pattern pat = kPatterns[variant % 6];
    const bool neg = !positiveOnly && variant % 3 == 2;
    const int mis = (variant * 5) % 17;
    SCOPED_TRACE(::testing::Message() << what << " variant " << variant << " "
                                      << kacheck::PatternName(pat));
    kacheck::Rng rng(variant + 1);
    Planes a(w, rows, mis, neg), b(w, rows, mis, neg);
    a.in.Fill(pat, rng);
    a.out.Fill(Pattern::kRandom, rng);
    a.extra.Fill(variant & 1 ? Pattern::kRandom : pat, rng);
    b.in.CopyFrom(a.in);
    b.out.CopyFrom(a.out);
    b.extra.CopyFrom(a.extra);
    const int32_t r1 = call(ref, a);
    const int32_t r2 = call(simd, b);
    if (simd.endSimd) simd.endSimd();
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(a.in.FirstDifference(b.in), "");
    EXPECT_EQ(a.out.FirstDifference(b.out), "");
    EXPECT_EQ(a.extra.FirstDifference(b.extra), "");
    EXPECT_TRUE(b.in.GuardsIntact() && b.out.GuardsIntact() && b.extra.GuardsIntact());
  }
}

void CheckTable(const SuperRes2xDspTable& ref, const SuperRes2xDspTable& simd) {
  auto differs = [&](int slot) { return Slots(ref)[slot] != Slots(simd)[slot]; };
  if (differs(0) || differs(1) || differs(24) || differs(25)) {
    // Blocks have a row stride of 16: the top-left 16 x 16 of out is the block.
    Compare(ref, simd, 16, 16, "block stores", [](const SuperRes2xDspTable& k, Planes& p) {
      uint8_t block[256];
      for (int y = 0; y < 16; ++y) std::memcpy(block + 16 * y, p.in.row(y), 16);
      k.blendBlockH(block, p.At(p.out), p.Pitch());
      k.copyBlock(block, p.At(p.extra), int32_t(p.extra.stride()));
      k.composeGrid(block, p.At(p.in), p.Pitch());
      // composeInterpolated fills only positions composeGrid left empty.
      for (int q = 0; q < 4; ++q)
        k.composeInterpolated(block + 8 * (q >> 1) * 16 + 8 * (q & 1), p.At(p.in) + 3,
                              p.At(p.in) + 5 * p.Pitch(), p.At(p.in) - 2 * p.Pitch() + 1,
                              p.Pitch());
      for (int y = 0; y < 16; ++y) std::memcpy(p.out.row(y), block + 16 * y, 16);
      return 0;
    }, false);
  }
  if (differs(2))
    for (int w : kacheck::OddWidths())
      Compare(ref, simd, w, 16, "blend band", [w](const SuperRes2xDspTable& k, Planes& p) {
        k.blendBand(p.At(p.out), p.At(p.in), p.Pitch(), w);
        return 0;
      });
  if (differs(5) || differs(6) || differs(7) || differs(8))
    Compare(ref, simd, 16, 12, "search costs", [](const SuperRes2xDspTable& k, Planes& p) {
      const int32_t pitch = p.Pitch();
      uint8_t* a = p.At(p.in);
      int32_t sad[3], quad[4], var[4];
      k.sad3(a - 3, a + 2 * pitch + 1, a - 4 * pitch - 4, a + 4 * pitch + 5, pitch, sad);
      k.sadQuad(a, a + 3 * pitch - 2, pitch, quad);
      k.quadVariance(a + pitch + 7, pitch, var);
      const int32_t ssd = k.ssd4x4(a + 1, a + 4 * pitch + 3, pitch);
      // Unsigned, so the hash wraps instead of overflowing.
      uint32_t h = uint32_t(ssd);
      for (int32_t v : sad) h = h * 31 + uint32_t(v);
      for (int32_t v : quad) h = h * 31 + uint32_t(v);
      for (int32_t v : var) h = h * 31 + uint32_t(v);
      return int32_t(h);
    });
  for (int m = 0; m <= 8; ++m) {
    if (!differs(9 + m)) continue;
    Compare(ref, simd, 8, 1, "median", [m](const SuperRes2xDspTable& k, Planes& p) {
      // Every line of the input as a list, plus lists full of ties.
      uint32_t h = 0;
      for (int y = -Planes::kMarginY; y < 1 + Planes::kMarginY; ++y) {
        const uint8_t* list = p.At(p.in) + y * p.Pitch();
        h = h * 31 + uint32_t(k.median[m](list));
        uint8_t ties[8];
        for (int i = 0; i < 8; ++i) ties[i] = list[i & 1 ? 0 : i];
        h = h * 31 + uint32_t(k.median[m](ties));
      }
      return int32_t(h);
    });
  }
  if (differs(18) || differs(19))
    for (int off = -2; off <= 2; ++off)
      Compare(ref, simd, 8, 8, "direction costs", [off](const SuperRes2xDspTable& k, Planes& p) {
        return k.dirCostH(p.At(p.in), p.Pitch(), off) * 65536 +
               k.dirCostV(p.At(p.in) + 2, p.Pitch(), off * p.Pitch());
      });
  if (differs(20) || differs(21))
    for (int off = -2; off <= 2; ++off)
      Compare(ref, simd, 8, 8, "phase filters", [off](const SuperRes2xDspTable& k, Planes& p) {
        k.interpV(p.At(p.in), p.At(p.out), p.Pitch(), off * p.Pitch());
        k.interpH(p.At(p.in) + 1, p.At(p.out) + 4 * p.Pitch(), p.Pitch(), off);
        return 0;
      });
  std::vector<int> sharpenWidths = kacheck::OddWidths();
  // Two pixels beyond whole groups of four: the tail the SIMD filter leaves.
  sharpenWidths.insert(sharpenWidths.end(), {6, 10, 14});
  if (differs(22) || differs(23))
    for (int w : sharpenWidths)
      Compare(ref, simd, w, 5, "sharpening", [w](const SuperRes2xDspTable& k, Planes& p) {
        k.sharpenV(p.At(p.in), p.At(p.out), p.Pitch(), w, 5);
        // The horizontal pass rewrites 4 bytes on both sides of each source line.
        k.sharpenH(p.At(p.in) + 4 * p.Pitch(), p.At(p.extra), p.Pitch(),
                   int32_t(p.extra.stride()), w, 5);
        return 0;
      });
}

}  // namespace

TEST(SuperResKernels, EverySimdSlotMatchesPortable) {
  const SuperRes2xDspTable ref = Table(0);
  for (const Mask& m : kMasks) {
    SCOPED_TRACE(m.name);
    CheckTable(ref, Table(m.edx));
  }
}

// Every median slot of every table against the definition: the middle of
// the sorted list, or the mean of the two middle values rounded down.
TEST(SuperResKernels, MediansAreTheMiddleOfTheSortedList) {
  kacheck::Rng rng(7);
  std::uniform_int_distribution<int> byte(0, 255), small(0, 3);
  for (const Mask& m : kMasks) {
    const SuperRes2xDspTable t = Table(m.edx);
    EXPECT_EQ(t.median[0](nullptr), 0);
    for (int n = 1; n <= 8; ++n)
      for (int trial = 0; trial < 3000; ++trial) {
        uint8_t list[8];
        // Wide values, then few distinct values for ties.
        for (int i = 0; i < n; ++i) list[i] = uint8_t(trial & 1 ? byte(rng) : 100 + small(rng));
        std::vector<int> sorted(list, list + n);
        std::sort(sorted.begin(), sorted.end());
        const int want = n & 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        ASSERT_EQ(t.median[n](list), want) << m.name << " n=" << n << " trial " << trial;
      }
  }
}

TEST(SuperResKernels, SlotsFollowTheFeatureBits) {
  struct Row {
    uint32_t edx;
    std::vector<int> replaced;
  };
  const Row rows[] = {
      {0, {}},
      {kSrCpuMmx, {0, 1, 4, 20, 21, 24, 25}},
      {kSrCpuMmx | kSrCpuSse, {0, 1, 2, 4, 5, 6, 7, 8, 18, 19, 20, 21, 22, 23, 24, 25}},
      {kSrCpuCmov, {15, 17}},
  };
  SuperRes2xDspTable ref;
  SuperRes2xFillTable(&ref, 0);
  EXPECT_EQ(ref.endSimd, nullptr);
  for (const Row& r : rows) {
    SuperRes2xDspTable t;
    SuperRes2xFillTable(&t, r.edx);
    std::vector<int> replaced;
    for (int s = 0; s < kSuperRes2xDspSlots; ++s)
      if (Slots(ref)[s] != Slots(t)[s]) replaced.push_back(s);
    EXPECT_EQ(replaced, r.replaced) << "edx " << r.edx;
  }
}

namespace {

// A textured picture panned by (dx, dy) pixels, in one YV12 buffer.
std::vector<uint8_t> PannedFrame(int w, int h, int stride, int dx, int dy, unsigned seed) {
  std::vector<uint8_t> f(size_t(stride) * h * 3 / 2);
  kacheck::Rng rng(seed);
  std::uniform_int_distribution<int> noise(-6, 6);
  auto value = [&](int plane, int x, int y) {
    const int v = 128 + int(60 * std::sin((x + dx) * 0.37 + plane) * std::cos((y + dy) * 0.29)) +
                  noise(rng);
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f[size_t(y) * stride + x] = value(0, x, y);
  uint8_t* u = f.data() + size_t(stride) * h;
  uint8_t* v = u + size_t(stride / 2) * (h / 2);
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      u[y * (stride / 2) + x] = value(1, x, y);
      v[y * (stride / 2) + x] = value(2, x, y);
    }
  return f;
}

std::vector<std::vector<uint8_t>> UpscaleSequence(SuperRes2xContext* c, int w, int h) {
  const int stride = w + 6, outStride = 2 * w + 10;
  std::vector<std::vector<uint8_t>> outs;
  for (int i = 0; i < 7; ++i) {
    std::vector<uint8_t> f = PannedFrame(w, h, stride, i, i / 2, 100 + i);
    const uint8_t* planes[3] = {f.data(), f.data() + stride * h,
                                f.data() + stride * h + (stride / 2) * (h / 2)};
    EXPECT_EQ(SuperRes2x_AddFrame(c, planes, stride, nullptr, 0), 0);
    if (i < 2) continue;
    std::vector<uint8_t> out(size_t(outStride) * 2 * h * 3 / 2, 0x33);
    uint8_t* o[3] = {out.data(), out.data() + outStride * 2 * h,
                     out.data() + outStride * 2 * h + (outStride / 2) * h};
    EXPECT_GE(SuperRes2x_Upscale(c, o, nullptr, outStride), 0);
    outs.push_back(out);
  }
  return outs;
}

}  // namespace

// Whole upscales of a panning sequence under each CPU mask, byte for byte
// those of the portable table: ordinary, odd and small sizes.
TEST(SuperResKernels, WholeUpscaleEqualsThePortableTable) {
  struct Size {
    int w, h;
  };
  for (const Size& s : {Size{96, 64}, Size{70, 42}, Size{37, 27}, Size{21, 15}, Size{9, 7}}) {
    SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
    SuperRes2xContext* portable = SuperRes2x_CreateWithFeatures(s.w, s.h, 4, 0);
    ASSERT_TRUE(portable);
    const auto expected = UpscaleSequence(portable, s.w, s.h);
    SuperRes2x_Destroy(portable);
    for (const Mask& m : kMasks) {
      SCOPED_TRACE(m.name);
      SuperRes2xContext* simd = SuperRes2x_CreateWithFeatures(s.w, s.h, 4, m.edx & ProcessorEdx());
      ASSERT_TRUE(simd);
      EXPECT_TRUE(UpscaleSequence(simd, s.w, s.h) == expected);
      SuperRes2x_Destroy(simd);
    }
  }
}
