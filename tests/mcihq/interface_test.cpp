// The interpolator's interface: refused arguments, the buffers a context
// holds, the CPU probe, frame copies at phase 0 and at the full phase, the
// pair loading rule and the replicated borders of the private frames.
#include <gtest/gtest.h>

#include <cpuid.h>
#include <string.h>

#include <vector>

#include "mcihq_pictures.h"
#include "mcihq_tables.h"
#include "platform/cpu/cpu_probe.h"

namespace {

using namespace mcihqtest;

struct Ctx {
  MciHqContext* c;
  Ctx(int w, int h, int stride, uint32_t fourcc, uint32_t mask = 0xFFFFFFFFu)
      : c(MciHq_Create(w, h, stride, mask, fourcc)) {}
  ~Ctx() { MciHq_Destroy(c); }
};

TEST(MciHqCreate, RefusesWhatItCannotHold) {
  struct Case {
    int32_t w, h, stride;
    uint32_t fourcc;
    bool made;
  } const cases[] = {
      {64, 48, 64, kYV12, true},          {64, 48, 64, kNV12, true},
      {64, 48, 64, 0x32595559u, false},   {64, 48, 64, 0, false},  // 'YUY2', nothing
      {0, 48, 64, kYV12, false},          {64, 0, 64, kYV12, false},
      {-16, 48, 64, kYV12, false},        {64, -1, 64, kYV12, false},
      {64, 48, 63, kYV12, false},         {64, 48, -64, kNV12, false},
      {37, 23, 37, kYV12, false},         {37, 23, 38, kYV12, true},  // odd rows need even chroma room
      {1, 1, 2, kYV12, true},             {8, 8, 8, kNV12, true},     // no blocks at all
      {0x7FFFFFF0, 16, 0x7FFFFFF0, kYV12, false},  // buffers far beyond 2 GiB
      {65536, 65536, 65536, kNV12, false},         // 6 GiB of frame buffer
      {16, 0x40000000, 16, kYV12, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h) + " stride " + std::to_string(k.stride));
    Ctx ctx(k.w, k.h, k.stride, k.fourcc);
    EXPECT_EQ(ctx.c != nullptr, k.made);
  }
}

TEST(MciHqCreate, HoldsAlignedZeroedBuffersOfItsSize) {
  struct Case {
    int w, h;
    uint32_t fourcc;
  } const cases[] = {{1, 1, kYV12}, {8, 8, kNV12}, {9, 17, kYV12}, {37, 23, kNV12}, {64, 48, kYV12}, {720, 576, kNV12}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h) + " fourcc " + std::to_string(k.fourcc));
    const bool nv12 = k.fourcc == kNV12;
    Ctx ctx(k.w, k.h, (k.w + 1) & ~1, k.fourcc);
    const MciHqContext* c = ctx.c;
    ASSERT_NE(c, nullptr);
    const int P = ((k.w + 15) & ~15) + 32, Cp = nv12 ? P : P / 2, H = ((k.h + 15) & ~15) + 32;
    EXPECT_EQ(c->bw, (k.w - 1) >> 3);
    EXPECT_EQ(c->bh, (k.h - 1) >> 3);
    EXPECT_EQ(c->P, P);
    EXPECT_EQ(c->Cp, Cp);
    EXPECT_EQ(c->step, nv12 ? 2 : 1);
    EXPECT_EQ(c->lastPair, -2);
    const uint8_t* line = static_cast<const uint8_t*>(c->lineAlloc);
    const size_t lineBytes = 16 * (P + P / 2 + 56);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c->lumaPred) % 128, 0u);
    EXPECT_EQ(c->chromaPred, c->lumaPred + 512);
    EXPECT_EQ(c->lumaBand, c->lumaPred + 768);
    EXPECT_EQ(c->chromaBand, c->lumaBand + 16 * P);
    // Every band row handed out lies inside the line buffer.
    EXPECT_LE(c->chromaBand + 8 * Cp, line + lineBytes);
    if (nv12) {
      EXPECT_EQ(c->chromaBandV, nullptr);
    } else {
      EXPECT_EQ(c->chromaBandV, c->chromaBand + 8 * Cp);
      EXPECT_LE(c->chromaBandV + 8 * Cp, line + lineBytes);
    }
    const size_t Q = static_cast<size_t>(H / 2) * Cp;
    for (int i = 0; i < 2; ++i) {
      const uint8_t* base = c->planes[i][0];
      EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 128, 0u);
      EXPECT_EQ(c->planes[i][1], base + 4 * Q);
      EXPECT_EQ(c->planes[i][2], nv12 ? nullptr : base + 5 * Q);
      const uint8_t* const* origins = i == 0 ? c->earlier : c->later;
      EXPECT_EQ(origins[0], base + 16 * P + 16);
      EXPECT_EQ(origins[1], base + 4 * Q + 8 * Cp + 8 * c->step);
      EXPECT_EQ(origins[2], nv12 ? nullptr : base + 5 * Q + 8 * Cp + 8);
      // Zeroed, so that two runs over the same input read the same bytes everywhere.
      std::vector<uint8_t> zero(6 * Q, 0);
      EXPECT_EQ(memcmp(base, zero.data(), 6 * Q), 0);
    }
  }
}

TEST(MciHqCpu, FeatureWordFollowsCpuidAndTheTestInstructions) {
  MciHqCpuRegisters r;
  memset(&r, 0, sizeof r);
  ASSERT_EQ(MciHqCpuId(&r), 1);
  unsigned a, b, c, d;
  __cpuid(0, a, b, c, d);
  EXPECT_EQ(memcmp(r.vendor, &b, 4), 0);
  EXPECT_EQ(memcmp(r.vendor + 4, &d, 4), 0);
  EXPECT_EQ(memcmp(r.vendor + 8, &c, 4), 0);
  __cpuid(1, a, b, c, d);
  EXPECT_EQ(r.edx1, d);
  EXPECT_EQ(r.ecx1, c);
  __cpuid(0x80000000u, a, b, c, d);
  ASSERT_GE(a, 0x80000001u);  // every x86-64 class processor reports long mode there
  __cpuid(0x80000001u, a, b, c, d);
  EXPECT_EQ(r.edxExt, d);
  EXPECT_EQ(r.ecxExt, c);

  const uint32_t word = MciHqDetectCpu();
  struct Bit {
    uint32_t feature, reg, bit;  // reg 0: leaf 1 EDX, 1: leaf 1 ECX
  } const plain[] = {{0x1, 0, 0},  {0x2, 0, 23}, {0x4, 0, 15}, {0x20, 0, 25}, {0x80, 0, 26}, {0x100, 0, 28},
                     {0x200, 1, 0}, {0x4000, 1, 9}, {0x8000, 1, 19}, {0x10000, 1, 20}};
  for (const Bit& bit : plain) {
    const uint32_t reg = bit.reg ? r.ecx1 : r.edx1;
    EXPECT_EQ((word & bit.feature) != 0, ((reg >> bit.bit) & 1) != 0) << bit.feature;
  }
  EXPECT_EQ((word & 0x20000) != 0, ((r.ecxExt >> 11) & 1) != 0);
  // The vendor's own extensions count only on that vendor's processors.
  const bool amd = strcmp(r.vendor, "AuthenticAMD") == 0;
  const bool cyrix = strcmp(r.vendor, "CyrixInstead") == 0;
  struct VendorBit {
    uint32_t feature;
    bool vendor;
    uint32_t bit;  // of leaf 0x80000001 EDX
  } const vendorBits[] = {{0x8, amd, 31}, {0x10, cyrix, 22}, {0x40, amd, 30}, {0x400, amd, 29}};
  for (const VendorBit& bit : vendorBits)
    EXPECT_EQ((word & bit.feature) != 0, bit.vendor && ((r.edxExt >> bit.bit) & 1) != 0) << bit.feature;

  kaplat::ForceProbeFaultForTest(kaplat::ProbeInsn::kSse, true);
  const uint32_t noSse = MciHqDetectCpu();
  kaplat::ForceProbeFaultForTest(kaplat::ProbeInsn::kSse, false);
  kaplat::ForceProbeFaultForTest(kaplat::ProbeInsn::kSse2, true);
  const uint32_t noSse2 = MciHqDetectCpu();
  kaplat::ForceProbeFaultForTest(kaplat::ProbeInsn::kSse2, false);
  EXPECT_EQ(noSse, word & ~0x20u);
  EXPECT_EQ(noSse2, word & ~0x80u);

  // A context made while SSE faults runs no SSE kernel.
  kaplat::ForceProbeFaultForTest(kaplat::ProbeInsn::kSse, true);
  Ctx ctx(32, 32, 32, kYV12);
  kaplat::ForceProbeFaultForTest(kaplat::ProbeInsn::kSse, false);
  ASSERT_NE(ctx.c, nullptr);
  EXPECT_EQ(ctx.c->cpu & 0x20u, 0u);
  EXPECT_EQ(reinterpret_cast<const void*>(ctx.c->cost.sadLuma[0]), reinterpret_cast<const void*>(MciHqSadLuma0_C));
}

struct Size {
  int w, h;
};
const Size kSizes[] = {{64, 48}, {37, 23}, {8, 8}, {1, 1}, {50, 9}};

// Phase 0 shows the earlier frame and the full phase the later one, whole
// planes (odd sizes included) and nothing else, with no pair loaded.
TEST(MciHqProcess, PhaseZeroAndFullPhaseCopyWithoutLoading) {
  for (uint32_t fourcc : {kYV12, kNV12})
    for (const Size& s : kSizes) {
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " fourcc " + std::to_string(fourcc));
      Picture earlier(fourcc, s.w, s.h), later(fourcc, s.w, s.h);
      earlier.Fill(1);
      later.Fill(2);
      Ctx ctx(s.w, s.h, earlier.stride, fourcc);
      ASSERT_NE(ctx.c, nullptr);
      for (int full = 0; full < 2; ++full) {
        Picture out(fourcc, s.w, s.h, earlier.stride + 2 * (full + 1), 3);
        Process(ctx.c, out, full ? 4096 : 0, 4096, earlier, later, 7);
        EXPECT_TRUE(out.SameAs(full ? later : earlier));
        EXPECT_TRUE(out.GuardsIntact());
      }
      EXPECT_EQ(ctx.c->lastPair, -2);
      EXPECT_EQ(PrivateLuma(ctx.c, ctx.c->earlier, 0, 0), 0);
      EXPECT_EQ(PrivateLuma(ctx.c, ctx.c->later, 0, 0), 0);
    }
}

// Nearest picture sample of every border sample, rows and columns clamped.
void ExpectReplicated(const MciHqContext* c, const uint8_t* const origins[3], const Picture& pic) {
  int bad = 0;
  for (int y = -16; y < pic.h + 16; ++y)
    for (int x = -16; x < c->P - 16; ++x) {
      const int cx = x < 0 ? 0 : x >= pic.w ? pic.w - 1 : x, cy = y < 0 ? 0 : y >= pic.h ? pic.h - 1 : y;
      if (PrivateLuma(c, origins, x, y) != pic.y.row(cy)[cx] && bad++ < 3) ADD_FAILURE() << "luma " << x << "," << y;
    }
  for (int k = 0; k < 2; ++k)
    for (int y = -8; y < pic.ch + 8; ++y)
      for (int x = -8; x < c->Cp / c->step - 8; ++x) {
        const int cx = x < 0 ? 0 : x >= pic.cw ? pic.cw - 1 : x, cy = y < 0 ? 0 : y >= pic.ch ? pic.ch - 1 : y;
        if (PrivateChroma(c, origins, k, x, y) != pic.Chroma(k, cx, cy) && bad++ < 6)
          ADD_FAILURE() << "chroma " << k << " " << x << "," << y;
      }
}

TEST(MciHqLoad, PrivateFramesCarryReplicatedBorders) {
  for (uint32_t fourcc : {kYV12, kNV12})
    for (const Size& s : kSizes) {
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " fourcc " + std::to_string(fourcc));
      Picture earlier(fourcc, s.w, s.h), later(fourcc, s.w, s.h), out(fourcc, s.w, s.h);
      earlier.Fill(3);
      later.Fill(4);
      Ctx ctx(s.w, s.h, earlier.stride, fourcc);
      ASSERT_NE(ctx.c, nullptr);
      Process(ctx.c, out, 1, 3, earlier, later, 0);
      ExpectReplicated(ctx.c, ctx.c->earlier, earlier);
      ExpectReplicated(ctx.c, ctx.c->later, later);
    }
}

// Which frames the private buffers hold after each call of a sequence of
// pair indices: one step on reuses the old later frame without copying it.
TEST(MciHqLoad, PairIndexRule) {
  const int w = 40, h = 20;
  std::vector<Picture> f;
  for (int i = 0; i < 12; ++i) {
    f.emplace_back(kYV12, w, h);
    f.back().Fill(100 + i);
  }
  struct Step {
    int pair, earlierIn, laterIn;   // the frames handed in
    int earlierHeld, laterHeld;     // the frames the private buffers then hold
  } const steps[] = {
      {0, 0, 1, 0, 1},   // first load: both
      {1, 2, 3, 1, 3},   // one on: the old later frame, not frame 2
      {3, 4, 5, 4, 5},   // two on: both
      {2, 6, 7, 6, 7},   // back: both
      {2, 8, 9, 6, 7},   // same pair: nothing
      {3, 10, 11, 7, 11},
  };
  Ctx ctx(w, h, f[0].stride, kYV12);
  ASSERT_NE(ctx.c, nullptr);
  Picture out(kYV12, w, h);
  for (const Step& s : steps) {
    SCOPED_TRACE("pair " + std::to_string(s.pair));
    Process(ctx.c, out, 5, 8, f[s.earlierIn], f[s.laterIn], s.pair);
    EXPECT_EQ(ctx.c->lastPair, s.pair);
    ExpectReplicated(ctx.c, ctx.c->earlier, f[s.earlierHeld]);
    ExpectReplicated(ctx.c, ctx.c->later, f[s.laterHeld]);
    // Without motion the pair is unfit: the nearer frame, here the later.
    EXPECT_TRUE(out.SameAs(f[s.laterIn]));
  }
}

// Two interior phases of one pair load it once; each shows the nearer of
// the caller's frames, the earlier one when 2 * phase = denominator.
TEST(MciHqProcess, InteriorPhasesOfOnePairLoadOnce) {
  const int w = 24, h = 17;
  Picture earlier(kYV12, w, h), later(kYV12, w, h), out(kYV12, w, h), held(kYV12, w, h);
  earlier.Fill(5);
  later.Fill(6);
  held.y.CopyFrom(later.y), held.u.CopyFrom(later.u), held.v.CopyFrom(later.v);
  Ctx ctx(w, h, earlier.stride, kYV12);
  ASSERT_NE(ctx.c, nullptr);
  Process(ctx.c, out, 2, 4, earlier, later, 9);
  EXPECT_TRUE(out.SameAs(earlier));
  later.Fill(7);  // a reload would now show in the private frame
  Process(ctx.c, out, 3, 4, earlier, later, 9);
  EXPECT_TRUE(out.SameAs(later));
  ExpectReplicated(ctx.c, ctx.c->later, held);
}

// The same picture as YV12 and as interleaved NV12, NV12 with null V
// pointers throughout: the same private samples and the same output.
TEST(MciHqProcess, Nv12MatchesYv12OnInterleavedInput) {
  for (const Size& s : kSizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    Picture ey(kYV12, s.w, s.h), ly(kYV12, s.w, s.h), en(kNV12, s.w, s.h), ln(kNV12, s.w, s.h);
    ey.Fill(11);
    ly.Fill(12);
    en.InterleaveFrom(ey);
    ln.InterleaveFrom(ly);
    Ctx cy(s.w, s.h, ey.stride, kYV12), cn(s.w, s.h, en.stride, kNV12);
    ASSERT_TRUE(cy.c && cn.c);
    for (int phase : {0, 1, 3, 4}) {
      Picture oy(kYV12, s.w, s.h), on(kNV12, s.w, s.h), want(kNV12, s.w, s.h);
      Process(cy.c, oy, phase, 4, ey, ly, 0);
      Process(cn.c, on, phase, 4, en, ln, 0);
      want.InterleaveFrom(oy);
      EXPECT_TRUE(on.SameAs(want)) << phase;
      EXPECT_TRUE(on.GuardsIntact());
    }
    for (int y = -8; y < ey.ch + 8; ++y)
      for (int x = -8; x < cy.c->Cp - 8; ++x)
        for (int k = 0; k < 2; ++k)
          ASSERT_EQ(PrivateChroma(cn.c, cn.c->later, k, x, y), PrivateChroma(cy.c, cy.c->later, k, x, y))
              << k << " " << x << "," << y;
  }
}

// Two contexts over the same input hold the same bytes in their whole frame
// buffers, rows that no load writes included.
TEST(MciHqProcess, SameInputSameBytesInEveryBuffer) {
  for (uint32_t fourcc : {kYV12, kNV12}) {
    Picture earlier(fourcc, 45, 27), later(fourcc, 45, 27), out(fourcc, 45, 27);
    earlier.Fill(21);
    later.Fill(22);
    Ctx a(45, 27, earlier.stride, fourcc), b(45, 27, earlier.stride, fourcc);
    ASSERT_TRUE(a.c && b.c);
    Process(a.c, out, 1, 2, earlier, later, 0);
    Process(b.c, out, 1, 2, earlier, later, 0);
    const size_t Q = static_cast<size_t>((((27 + 15) & ~15) + 32) / 2) * a.c->Cp;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(memcmp(a.c->planes[i][0], b.c->planes[i][0], 6 * Q), 0) << fourcc;
  }
}

}  // namespace
