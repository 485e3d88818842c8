// Every SIMD kernel of the motion adaptive deinterlacer against its portable
// twin, slot by slot, under each CPU mask, on random and adversarial data.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "deinterlace/kmad/kmad.h"
#include "kernel_check.h"

using kacheck::GuardedPlane;
using kacheck::Pattern;

namespace {

// Builds a portable and a SIMD kernel table for each CPU mask, width and chroma layout, and runs
// both on the same data wherever their entries differ. Slots views a table as an array of
// pointers, so a kernel is picked by its position; CheckTable knows the arguments each range of
// positions takes, and Compare supplies the planes, calls both versions and checks return value,
// output and guards. Further tests pin down which positions a mask may replace and the exact blend
// weights of the horizontal seams.
struct Mask {
  const char* name;
  uint32_t flags;
};
// These are requests: Table drops what the processor lacks, and a slot that then stays portable is
// skipped by CheckTable.
const Mask kMasks[] = {{"mmx", KMAD_CPU_MMX},
                       {"mmx+sse", KMAD_CPU_MMX | KMAD_CPU_SSE},
                       {"all", 0xFFFFFFFFu},
                       {"sse", KMAD_CPU_SSE},
                       {"sse2", KMAD_CPU_SSE2}};

// The portable kernels must go in first, because the SIMD step replaces only some entries and
// leaves the rest as they are. Flags 0 gives the pure reference table. Masking with the detected
// features keeps unsupported instructions from being called.
KmadKernels Table(uint32_t flags, int width, bool nv12) {
  KmadKernels k;
  kmad_InitKernelsPortable(&k, nv12);
  if (flags) kmad_InitKernelsSimd(&k, flags & kmad_DetectCpu(), width, nv12);
  return k;
}

// Relies on KmadKernels being laid out as consecutive pointers, so reordering its members changes
// every slot number used below. The result points into k and is valid only as long as k is.
const void* const* Slots(const KmadKernels& k) { return reinterpret_cast<const void* const*>(&k); }

const Pattern kPatterns[] = {Pattern::kRandom, Pattern::kExtremes, Pattern::kMax, Pattern::kZero,
                             Pattern::kAlternate, Pattern::kRamp};

// Input planes filled identically for both runs; outputs compared.
// a and c share one layout (stride), b and d another of the opposite sign.
struct Planes {
  GuardedPlane a, b, c, d;
  Planes(int w, int rows, int misalign, bool neg)
      : a(w, rows, misalign, neg), b(w, rows, (misalign * 3) % 17, !neg),
        c(w, rows, (misalign * 7) % 13, neg), d(w, rows, misalign / 2, !neg) {}
  // The SADs measure a against b and c against d. One plane of each pair is therefore random or
  // extreme, since a flat pattern in both would give only zero differences.
  void Fill(Pattern p, kacheck::Rng& rng) {
    a.Fill(p, rng);
    b.Fill(Pattern::kRandom, rng);
    c.Fill(p == Pattern::kRandom ? Pattern::kExtremes : Pattern::kRandom, rng);
    d.Fill(p, rng);
  }
};

// Runs `call(table, out_plane, inputs)` with the portable and the SIMD table
// and compares the written plane and its guards.
template <typename Call>
void Compare(const KmadKernels& ref, const KmadKernels& simd, int out_w, int out_rows, int in_w,
             int in_rows, const char* what, Call call) {
  // The seed restarts at 1 for every comparison, so a failing variant can be repeated with the
  // same data.
  unsigned seed = 1;
  for (int variant = 0; variant < 12; ++variant) {
    const Pattern pat = kPatterns[variant % 6];
    const bool neg = variant % 3 == 2;
    // Stepping by 5 modulo 17 gives twelve different misalignments. Variant 7, for example, uses
    // 35 % 17 = 1 with the second pattern and neg false.
    const int mis = (variant * 5) % 17;
    kacheck::Rng rng(seed++);
    Planes in(in_w, in_rows, mis, neg);
    in.Fill(pat, rng);
    GuardedPlane out_ref(out_w, out_rows, mis, !neg), out_simd(out_w, out_rows, mis, !neg);
    out_ref.Fill(Pattern::kRandom, rng);
    // Both outputs start with the same random bytes. Seams blend with what is already there, and
    // bytes a kernel leaves alone must still compare equal.
    out_simd.CopyFrom(out_ref);
    const int r1 = call(ref, out_ref, in);
    const int r2 = call(simd, out_simd, in);
    // MMX code shares its registers with the x87 unit, so they have to be released before ordinary
    // code may use floating point again.
    simd.end_simd();
    SCOPED_TRACE(::testing::Message() << what << " variant " << variant);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(out_ref.FirstDifference(out_simd), "");
    EXPECT_TRUE(out_simd.GuardsIntact());
  }
}

void CheckTable(const KmadKernels& ref, const KmadKernels& simd, int width, bool nv12) {
  const void* const* rs = Slots(ref);
  const void* const* ss = Slots(simd);
  // An NV12 chroma row holds U and V pairs and is as long as a luma row: 720 bytes at width 720,
  // against 360 for one YV12 plane.
  const int cbytes = nv12 ? width : width / 2;   // chroma row bytes
  const int cwin = nv12 ? 16 : 8;                // chroma window bytes per plane
  // Equal pointers mean the mask left the portable kernel in place, and comparing it with itself
  // would prove nothing.
  auto differs = [&](int slot) { return rs[slot] != ss[slot]; };

  // Slots 0-9: one row of a block placed into the row buffer.
  for (int slot = 0; slot <= 9; ++slot) {
    if (!differs(slot)) continue;
    const int n = slot < 5 ? 16 : cwin;
    Compare(ref, simd, n, 1, n, 1, "seam", [&](const KmadKernels& k, GuardedPlane& o, Planes& in) {
      // The table is indexed as an array of seam functions, which holds only while slots 0 to 9
      // share this signature.
      reinterpret_cast<const KmadSeamRowFn*>(&k)[slot](o.row(0), in.a.row(0));
      return 0;
    });
  }
  // Slots 10-15: vertical seams over every distance the field driver uses.
  for (int slot = 10; slot <= 15; ++slot) {
    if (!differs(slot)) continue;
    const bool luma = slot <= 12;
    const int bytes = luma ? width : cbytes;
    // Slots 10, 13 and 15 fall through to 3. The largest distance, 6, still fits the 8 input rows.
    const int max_delta = slot == 12 ? 6 : slot == 11 ? 4 : slot == 14 ? 2 : 3;
    for (int delta = 0; delta <= max_delta; ++delta) {
      Compare(ref, simd, bytes, 6, bytes, 8, "vseam", [&](const KmadKernels& k, GuardedPlane& o, Planes& in) {
        const ptrdiff_t pitch = in.a.row(1) - in.a.row(0);
        // Rows -2 and -1 of the output exist for the seams that reach back.
        reinterpret_cast<const KmadVSeamFn*>(&k)[slot](o.row(2), o.row(3) - o.row(2), in.c.row(0),
                                                       in.a.row(0), pitch, bytes, delta);
        return 0;
      });
    }
  }
  // Slots 16-18: spatial estimate, every direction.
  for (int slot = 16; slot <= 18; ++slot) {
    if (!differs(slot)) continue;
    for (int d = -3; d <= 3; ++d)
      Compare(ref, simd, 16, 8, 22, 10, "spatial", [&](const KmadKernels& k, GuardedPlane& o, Planes& in) {
        // Directions reach up to 3 bytes sideways. Starting at byte 3 of a 22 byte row leaves room
        // on both sides: 3 + 15 + 3 = 21 is the last index.
        reinterpret_cast<const KmadSpatialFn*>(&k)[slot](o.row(0), o.row(1) - o.row(0),
                                                         in.a.row(1) + 3, in.a.row(2) - in.a.row(1), d);
        return 0;
      });
  }
  // Taken from row addresses rather than the width, so it is negative for planes stored bottom up.
  auto stride = [](GuardedPlane& p) { return p.row(1) - p.row(0); };
  // The largest possible sum is 16 * 8 * 255 = 32640, so the last bound never cuts the sum short.
  // With the small bounds both versions must also return the same value after stopping early.
  if (differs(24))
    for (int bound : {0, 1, 700, 5000, 0x1000000})
      Compare(ref, simd, 1, 1, 16, 8, "luma sad", [&](const KmadKernels& k, GuardedPlane&, Planes& in) {
        return k.luma_sad(in.a.row(0), stride(in.a), in.b.row(0), stride(in.b), bound);
      });
  if (differs(25))
    Compare(ref, simd, 32, 1, 16, 8, "row sads", [&](const KmadKernels& k, GuardedPlane& o, Planes& in) {
      int32_t rows[8];
      k.luma_row_sads(in.a.row(0), stride(in.a), in.b.row(0), stride(in.b), rows);
      // The sums are copied into the guarded plane, 8 * 4 = 32 bytes, so that Compare checks them
      // like any other output.
      memcpy(o.row(0), rows, 32);
      return 0;
    });
  if (differs(26))
    for (int bound : {0, 1, 300, 0x1000000})
      Compare(ref, simd, 1, 1, cwin, 4, "chroma sad", [&](const KmadKernels& k, GuardedPlane&, Planes& in) {
        return k.chroma_sad(in.a.row(0), in.c.row(0), stride(in.a), in.b.row(0), in.d.row(0),
                            stride(in.b), bound);
      });
  if (differs(27))
    Compare(ref, simd, 16, 1, cwin, 4, "chroma row sads", [&](const KmadKernels& k, GuardedPlane& o, Planes& in) {
      int32_t rows[4];
      k.chroma_row_sads(in.a.row(0), in.c.row(0), stride(in.a), in.b.row(0), in.d.row(0), stride(in.b), rows);
      memcpy(o.row(0), rows, 16);
      return 0;
    });
  if (differs(28))
    Compare(ref, simd, 1, 1, cwin, 2, "chroma row sad", [&](const KmadKernels& k, GuardedPlane&, Planes& in) {
      return k.chroma_row_sad(in.a.row(0), in.a.row(1), in.b.row(0), in.c.row(1));
    });
  if (differs(29))
    Compare(ref, simd, 1, 1, 16, 1, "luma row sad", [&](const KmadKernels& k, GuardedPlane&, Planes& in) {
      return k.luma_row_sad(in.a.row(0), in.b.row(0));
    });
  if (differs(30))
    Compare(ref, simd, 1, 1, 16, 8, "luma activity", [&](const KmadKernels& k, GuardedPlane&, Planes& in) {
      return k.luma_activity(in.a.row(0), stride(in.a));
    });
  if (differs(31))
    Compare(ref, simd, 1, 1, cwin, 4, "chroma activity", [&](const KmadKernels& k, GuardedPlane&, Planes& in) {
      return k.chroma_activity(in.a.row(0), in.c.row(0), stride(in.a));
    });
  if (differs(32))
    for (int d = -3; d <= 3; ++d)
      Compare(ref, simd, 1, 1, 22, 8, "direction cost", [&](const KmadKernels& k, GuardedPlane&, Planes& in) {
        return k.dir_cost(in.a.row(0) + 3, stride(in.a), d);
      });
  // Widths count chroma samples, so NV12 rows are twice as many bytes. The small and odd values
  // exercise the leftovers after whole registers; 356 and 360 belong to pictures 712 and 720 wide.
  if (differs(33))
    for (int cw : {1, 3, 4, 7, 8, 9, 17, 356, 360})
      Compare(ref, simd, nv12 ? 2 * cw : cw, 2, nv12 ? 2 * cw : cw, 3, "chroma average",
              [&](const KmadKernels& k, GuardedPlane& o, Planes& in) {
                // NV12 has a single chroma plane, so the second output pointer is null.
                k.chroma_avg(o.row(0), in.a.row(0), in.a.row(1), nv12 ? nullptr : o.row(1),
                             in.b.row(0), in.b.row(2), cw);
                return 0;
              });
}

}  // namespace

TEST(KmadKernels, EverySimdSlotMatchesPortable) {
  for (const Mask& m : kMasks)
    for (bool nv12 : {false, true})
      for (int width : {712, 720, 16, 40}) {
        SCOPED_TRACE(::testing::Message() << m.name << (nv12 ? " NV12 " : " YV12 ") << width);
        CheckTable(Table(0, width, nv12), Table(m.flags, width, nv12), width, nv12);
      }
}

TEST(KmadKernels, SlotSelectionFollowsFlagsAndWidth) {
  // Table would silently drop missing features and the expected lists would then not match.
  if ((kmad_DetectCpu() & (KMAD_CPU_MMX | KMAD_CPU_SSE | KMAD_CPU_SSE2)) !=
      (KMAD_CPU_MMX | KMAD_CPU_SSE | KMAD_CPU_SSE2))
    GTEST_SKIP() << "needs MMX, SSE and SSE2";
  struct Row {
    uint32_t flags;
    int width;
    bool nv12;
    std::vector<int> replaced;
  };
  const Row rows[] = {
      // Plain MMX: the horizontal seams and the hook, never the vertical
      // seams (their non-temporal stores are SSE instructions).
      {KMAD_CPU_MMX, 720, false, {0, 1, 2, 3, 4, 5, 7, 34}},
      {KMAD_CPU_MMX | KMAD_CPU_SSE, 720, false,
       {0, 1, 2, 3, 4, 5, 7, 11, 12, 14, 15, 16, 17, 18, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34}},
      // 712 is a multiple of 8, not of 16: slot 14 stays portable.
      {KMAD_CPU_MMX | KMAD_CPU_SSE, 712, false,
       {0, 1, 2, 3, 4, 5, 7, 11, 12, 15, 16, 17, 18, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34}},
      // SSE2 alone: the motion pass's SADs and activities, and the 'NV12'
      // chroma seam on rows of whole registers.
      {KMAD_CPU_SSE2, 720, true, {14, 24, 25, 26, 27, 28, 29, 30, 31}},
      {KMAD_CPU_SSE2, 712, true, {24, 25, 26, 27, 28, 29, 30, 31}},
      {KMAD_CPU_SSE2, 720, false, {24, 25, 26, 27, 28, 29, 30, 31}},
      {KMAD_CPU_MMX, 718, false, {0, 1, 2, 3, 4, 5, 7, 34}},
  };
  for (const Row& r : rows) {
    const KmadKernels ref = Table(0, r.width, r.nv12), simd = Table(r.flags, r.width, r.nv12);
    std::vector<int> replaced;
    // Slots are visited in rising order, so the expected lists have to be sorted as well.
    for (int s = 0; s < 35; ++s)
      if (Slots(ref)[s] != Slots(simd)[s]) replaced.push_back(s);
    EXPECT_EQ(replaced, r.replaced) << "flags " << r.flags << " width " << r.width;
    for (int s = 19; s <= 23; ++s) EXPECT_EQ(Slots(simd)[s], nullptr);
  }
}

TEST(KmadKernels, SeamWeights) {
  // new * a + old * (8 - a) + 4 >> 3 on new 255, old 0.
  for (uint32_t flags : {0u, 0xFFFFFFFFu}) {
    const KmadKernels k = Table(flags, 720, false);
    uint8_t dst[16] = {0}, src[16];
    memset(src, 255, 16);
    k.luma_seam_ramp8(dst, src);
    k.end_simd();
    // The weights run 1, 2, 3, 4, 4, 5, 6, 7 and then 8. The sixth byte is (255 * 5 + 4) >> 3 =
    // 1279 >> 3 = 159.
    const uint8_t want8[16] = {32, 64, 96, 128, 128, 159, 191, 223, 255, 255, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(0, memcmp(dst, want8, 16));
    // The seam mixes with the old bytes, so the result of the previous one must be cleared first.
    memset(dst, 0, 16);
    k.luma_seam_ramp12(dst, src);
    k.end_simd();
    EXPECT_EQ(dst[0], 32);   // 1:7
    EXPECT_EQ(dst[3], 223);  // 7:1
    EXPECT_EQ(dst[4], 255);
    // NV12 chroma: each weight covers both bytes of a pair.
    const KmadKernels n = Table(flags, 720, true);
    memset(dst, 0, 16);
    n.chroma_seam_ramp8(dst, src);
    n.end_simd();
    // Over four pairs the weights are 1, 3, 5 and 7, giving 32, 96, 159 and 223 before the new
    // samples take over entirely.
    const uint8_t want_nv12[16] = {32, 32, 96, 96, 159, 159, 223, 223, 255, 255, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(0, memcmp(dst, want_nv12, 16));
  }
}
