// Whole pictures: every SIMD path against the portable one over a table of
// geometries that reaches every kernel member, and the integer pipeline
// against a plain double-precision reference of the same mapping.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "platform/cpu/cpu_probe.h"
#include "resample/builtin_filters.h"
#include "resample/plane_scaler.h"
#include "resample/resampler.h"

namespace {

// Compares whole output pictures with two kinds of expected result. Picture owns the buffers and
// hands out plane pointers; Create builds a scaler for a pair of pictures and wraps it in a
// HandlePtr, whose deleter calls Resampler_Destroy. The first test runs each row of GeometryTable
// through one baseline handle, then through handles made with other creation flags, and records
// which kernel pointers those handles chose. The second scales a smooth 4:2:0 picture and measures
// it against ReferenceAxis and ReferencePlane, which redo the mapping in double precision.
struct HandleDeleter {
  void operator()(ResamplerHandle* h) const { Resampler_Destroy(h); }
};
using HandlePtr = std::unique_ptr<ResamplerHandle, HandleDeleter>;

// A windowed sinc whose support (a whole number of taps on an enlarging axis)
// comes through ctx, so one kernel reaches every tap count.
double WindowedSinc(double x, void* ctx) {
  const double support = *static_cast<const double*>(ctx);
  const double a = fabs(x), pi = 3.141592653589793;
  if (a >= support) return 0.0;
  // The formula below divides by x, so the centre would come out as 0 / 0, a NaN; the limit there
  // is 1.
  if (a == 0.0) return 1.0;
  return sin(pi * x) / (pi * x) * sin(pi * x / support) / (pi * x / support);
}

// Formats 0 and 2 keep everything in planes[0], at 4 and 3 bytes per pixel. Format 1 adds two
// planes of half the width, height and stride.
struct Picture {
  int format;
  uint32_t w, h;
  int32_t stride;
  std::vector<uint8_t> planes[3];
  Picture(int format_, uint32_t w_, uint32_t h_, int pad, uint8_t fill) : format(format_), w(w_), h(h_) {
    const int bpp = format == 0 ? 4 : (format == 2 ? 3 : 1);
    // With format 1, width 38 and pad 3 the stride is 41, and the half-size planes get 41 / 2 = 20
    // bytes for their 19 pixels.
    stride = int32_t(w * bpp) + pad;
    planes[0].assign(size_t(stride) * h, fill);
    if (format == 1)
      for (int k = 1; k < 3; ++k) planes[k].assign(size_t(stride / 2) * (h / 2), fill);
  }
  ResamplerGeometry geometry() const { return {stride, w, h}; }
  // Packed formats leave planes 1 and 2 empty, so plane 0 stands in for them and no entry is null.
  // The returned array is a member: it lives as long as the Picture, and the next call rewrites
  // it.
  const uint8_t* const* in() {
    for (int k = 0; k < 3; ++k) in_[k] = planes[k].empty() ? planes[0].data() : planes[k].data();
    return in_;
  }
  uint8_t* const* out() {
    for (int k = 0; k < 3; ++k) out_[k] = planes[k].empty() ? planes[0].data() : planes[k].data();
    return out_;
  }

 private:
  const uint8_t* in_[3];
  uint8_t* out_[3];
};

struct Geometry {
  int format;
  uint32_t sw, sh, dw, dh;
  int filter;      // 3: the windowed sinc with `support`
  double support;
};

// Yields 11 x 4 x 3 = 132 rows with the windowed sinc and 3 x 3 x 4 = 36 with built-in filters.
// The order matters a little, since the test seeds its random pictures from the row's position.
std::vector<Geometry> GeometryTable() {
  std::vector<Geometry> g;
  // Enlarging with supports 1..11 gives 2..22 taps; destination widths with
  // every remainder mod 4, for the chroma planes of 4:2:0 too (28..31).
  for (int k = 1; k <= 11; ++k) {
    for (uint32_t r = 0; r < 4; ++r) {
      g.push_back({0, 37, 21, 50 + r, 30, 3, double(k)});
      g.push_back({2, 37, 21, 50 + r, 30, 3, double(k)});
      // 4:2:0 sizes must be even, hence the step of 2 in the width: luma 56, 58, 60, 62 gives
      // chroma 28, 29, 30, 31.
      g.push_back({1, 38, 22, 56 + 2 * r, 30, 3, double(k)});
    }
  }
  // Built-in kernels, shrinking and enlarging, with narrow and wide axes.
  for (int format : {0, 1, 2}) {
    for (int filter : {0, 1, 2}) {
      g.push_back({format, 96, 60, 40, 28, filter, 0});
      g.push_back({format, 40, 28, 98, 64, filter, 0});
      // An axis of equal size is copied by default, so this row and the next exercise one filter
      // direction by itself.
      g.push_back({format, 64, 48, 64, 20, filter, 0});  // vertical only
      g.push_back({format, 64, 48, 22, 48, filter, 0});  // horizontal only
    }
  }
  return g;
}

// The descriptor carries the address of g.support, so g has to outlive the call; WindowedSinc only
// reads through it, which makes the const_cast harmless. A failed creation is reported with
// EXPECT, because ASSERT cannot be used in a function that returns a value. The handle then stays
// null and the caller's ASSERT_TRUE stops the test.
HandlePtr Create(const Geometry& g, const Picture& src, const Picture& dst, uint32_t flags) {
  ResamplerFilterDesc desc{WindowedSinc, WindowedSinc, const_cast<double*>(&g.support), g.support, g.support};
  ResamplerGeometry sg = src.geometry(), dg = dst.geometry();
  ResamplerHandle* h = nullptr;
  EXPECT_EQ(Resampler_Create(&h, g.format, &sg, &dg, g.filter, flags, &desc), 0);
  return HandlePtr(h);
}

// The generator's sequence is fixed by the standard, so a seed gives the same picture on every run
// and host. The runs of 0 and 255 drive kernels with negative lobes outside the byte range, which
// brings the clamping of each path into the comparison.
void FillRandom(Picture& p, unsigned seed) {
  std::mt19937 rng(seed);
  for (auto& plane : p.planes)
    for (auto& b : plane) b = (rng() & 3) ? uint8_t(rng() >> 24) : ((rng() & 1) ? 255 : 0);  // random, a quarter extremes
}

// Two results come out of one loop: equal bytes for each geometry and flag value, and the set of
// kernel addresses in use, which is checked once at the end.
TEST(ResampleImages, EverySimdPathGivesThePortableBytes) {
  const kaplat::CpuidBits host = kaplat::ReadCpuid();
  std::set<const void*> reached;
  int n = 0;
  for (const Geometry& g : GeometryTable()) {
    // Destinations start as 0xEE including the 5 padding bytes per row, and whole buffers are
    // compared later, so a path that writes past the row end differs from the baseline.
    Picture src(g.format, g.sw, g.sh, 3, 0), want(g.format, g.dw, g.dh, 5, 0xEE);
    FillRandom(src, ++n);
    HandlePtr portable = Create(g, src, want, 3);
    ASSERT_TRUE(portable);
    // Field mode halves the height, and 4:2:0 chroma has already halved it once, so both heights
    // must divide by 4. A height of 60 passes, with 30 chroma rows and 15 per field; 22 does not,
    // as its 11 chroma rows cannot be split.
    const uint32_t process_flags = (g.sh % 4 == 0 && g.dh % 4 == 0) ? (n % 2) : 0;  // fields too
    ASSERT_EQ(Resampler_Process(portable.get(), src.in(), want.out(), process_flags), 0);
    // Each flag value gets a handle of its own. The values select different paths, so that a host
    // with newer instructions also runs the older members demanded below.
    for (uint32_t flags : {0u, 16u, 4u, 2u, 1u}) {
      Picture got(g.format, g.dw, g.dh, 5, 0xEE);
      HandlePtr h = Create(g, src, got, flags);
      ASSERT_TRUE(h);
      for (PlaneScaler* s : {h->luma, h->chroma, h->packed32, h->packed24})
        if (s) {
          // A pointer counts only when its axis changes size. An axis of equal size is copied, so
          // its pointer would prove nothing about code that ran.
          if (s->src_height != s->dst_height) reached.insert(reinterpret_cast<const void*>(s->vfilter));
          if (s->src_width != s->dst_width) reached.insert(reinterpret_cast<const void*>(s->hfilter));
        }
      ASSERT_EQ(Resampler_Process(h.get(), src.in(), got.out(), process_flags), 0);
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(got.planes[k], want.planes[k]) << "format " << g.format << " " << g.sw << "x" << g.sh << " -> "
                                                 << g.dw << "x" << g.dh << " filter " << g.filter << " support "
                                                 << g.support << " flags " << flags << " plane " << k;
    }
  }
  // The table must reach every member the host can run, or a wrong
  // dispatch could hide behind an untested member.
  std::vector<const void*> members = {
      (const void*)Resampler_VFilter8_MMX, (const void*)Resampler_VFilter8_MMX_Wide,
      (const void*)Resampler_VFilter24_MMX, (const void*)Resampler_VFilter24_MMX_Wide,
      (const void*)Resampler_VFilter32_MMX, (const void*)Resampler_VFilter32_MMX_Wide,
      (const void*)Resampler_HFilter8_MMX_T2, (const void*)Resampler_HFilter8_MMX_T4,
      (const void*)Resampler_HFilter8_MMX_T6, (const void*)Resampler_HFilter8_MMX_N4,
      (const void*)Resampler_HFilter8_MMX_N4r2, (const void*)Resampler_HFilter24_MMX,
      (const void*)Resampler_HFilter24_MMX_Wide, (const void*)Resampler_HFilter32_MMX,
      (const void*)Resampler_HFilter32_MMX_Wide};
  // Each group of members is demanded only where the host can execute it.
  if (host.edx1 & kaplat::kEdxSse2) {
    const void* sse2[] = {
        (const void*)Resampler_VFilter8_SSE2, (const void*)Resampler_VFilter8_SSE2_Wide,
        (const void*)Resampler_VFilter24_SSE2, (const void*)Resampler_VFilter24_SSE2_Wide,
        (const void*)Resampler_VFilter32_SSE2, (const void*)Resampler_VFilter32_SSE2_Wide,
        (const void*)Resampler_HFilter8_SSE2_T2, (const void*)Resampler_HFilter8_SSE2_T4,
        (const void*)Resampler_HFilter8_SSE2_T6, (const void*)Resampler_HFilter8_SSE2_T8,
        (const void*)Resampler_HFilter8_SSE2_T10, (const void*)Resampler_HFilter8_SSE2_T12,
        (const void*)Resampler_HFilter8_SSE2_T14, (const void*)Resampler_HFilter8_SSE2_N8,
        (const void*)Resampler_HFilter8_SSE2_N8r2, (const void*)Resampler_HFilter8_SSE2_N8r4,
        (const void*)Resampler_HFilter8_SSE2_N8r6, (const void*)Resampler_HFilter8_SSE2_T2Mod4,
        (const void*)Resampler_HFilter8_SSE2_T2Even,
        (const void*)Resampler_HFilter24_SSE2, (const void*)Resampler_HFilter24_SSE2_Wide,
        (const void*)Resampler_HFilter32_SSE2, (const void*)Resampler_HFilter32_SSE2_Wide};
    members.insert(members.end(), std::begin(sse2), std::end(sse2));
  }
  if ((host.edx1 & kaplat::kEdxSse2) && (host.ecx1 & kaplat::kEcxSsse3)) {
    const void* ssse3[] = {
        (const void*)Resampler_HFilter8_SSSE3_T2, (const void*)Resampler_HFilter8_SSSE3_T4,
        (const void*)Resampler_HFilter8_SSSE3_T6, (const void*)Resampler_HFilter8_SSSE3_T8,
        (const void*)Resampler_HFilter8_SSSE3_T10, (const void*)Resampler_HFilter8_SSSE3_T12,
        (const void*)Resampler_HFilter8_SSSE3_T14, (const void*)Resampler_HFilter8_SSSE3_N8,
        (const void*)Resampler_HFilter8_SSSE3_N8r2, (const void*)Resampler_HFilter8_SSSE3_N8r4,
        (const void*)Resampler_HFilter8_SSSE3_N8r6};
    members.insert(members.end(), std::begin(ssse3), std::end(ssse3));
  }
  // A CPUID claim is not enough here: the AVX2 registers also need support from the operating
  // system, so a probe instruction has to run as well.
  if ((host.edx1 & kaplat::kEdxSse2) && kaplat::Avx2Claimed(host) &&
      kaplat::TestInstructionRuns(kaplat::ProbeInsn::kAvx2)) {
    const void* avx2[] = {
        (const void*)Resampler_VFilter8_AVX2, (const void*)Resampler_VFilter8_AVX2_Wide,
        (const void*)Resampler_VFilter24_AVX2, (const void*)Resampler_VFilter24_AVX2_Wide,
        (const void*)Resampler_VFilter32_AVX2, (const void*)Resampler_VFilter32_AVX2_Wide,
        (const void*)Resampler_HFilter8_AVX2_T4, (const void*)Resampler_HFilter8_AVX2_T6};
    members.insert(members.end(), std::begin(avx2), std::end(avx2));
  }
  if (!(host.edx1 & kaplat::kEdxMmx)) members.clear();
  // EXPECT lets one run report all unreached members. The index counts through the lists in the
  // order they were joined: 0 to 14 are MMX, 15 is the first SSE2 entry and 38 the first SSSE3
  // one.
  for (size_t i = 0; i < members.size(); ++i) EXPECT_TRUE(reached.count(members[i])) << "member " << i << " not reached";
}

// The same mapping in plain double precision: output i centred at
// (i + 0.5) x scale - 0.5, T taps from floor(centre) - T / 2 + 1, clamped to
// the picture, normalised weights of the stretched kernel.
struct Axis {
  // first[i] may be negative, and first[i] plus the tap count may pass the picture's end;
  // ReferencePlane clamps when it reads.
  std::vector<int> first;
  std::vector<std::vector<double>> w;
};

// Shrinking 1920 to 1280 gives scale and factor 1.5, so T = 2 x ceil(4.5) = 10; output 0 is
// centred at 0.25 and its taps run from -4 to 5. Enlarging 720 to 1920 keeps factor 1 and T = 6;
// output 0 is centred at -0.3125, and floor, unlike a cast, rounds that down to -1, so the taps
// start at -3.
Axis ReferenceAxis(uint32_t s, uint32_t d, double support) {
  const double scale = double(s) / d, factor = s > d ? scale : 1.0;
  const int T = 2 * int(ceil(support * factor));
  Axis a;
  for (uint32_t i = 0; i < d; ++i) {
    const double c = (i + 0.5) * scale - 0.5;
    const int first = int(floor(c)) - T / 2 + 1;
    std::vector<double> w(T);
    double sum = 0;
    for (int j = 0; j < T; ++j) sum += w[j] = Resampler_FilterLanczos3((first + j - c) / factor, nullptr);
    // Kernel samples do not add up to exactly 1; dividing by their sum keeps a flat area at its
    // own level.
    for (double& v : w) v /= sum;
    a.first.push_back(first);
    a.w.push_back(w);
  }
  return a;
}

// Filters columns first into mid, which is sw wide and dh high, then rows. mid stays in double, so
// rounding happens once, at the very end. The result is packed without padding, dw bytes per row.
std::vector<uint8_t> ReferencePlane(const uint8_t* src, int32_t stride, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh) {
  const Axis ax = ReferenceAxis(sw, dw, 3.0), ay = ReferenceAxis(sh, dh, 3.0);
  std::vector<double> mid(size_t(sw) * dh);
  for (uint32_t i = 0; i < dh; ++i)
    for (uint32_t x = 0; x < sw; ++x) {
      double v = 0;
      for (size_t j = 0; j < ay.w[i].size(); ++j) {
        // Taps outside the picture repeat its edge row: with sh = 480, rows -3 to -1 read row 0
        // and row 480 reads row 479.
        const int r = std::min(std::max(ay.first[i] + int(j), 0), int(sh) - 1);
        v += ay.w[i][j] * src[size_t(r) * stride + x];
      }
      mid[size_t(i) * sw + x] = v;
    }
  std::vector<uint8_t> out(size_t(dw) * dh);
  for (uint32_t i = 0; i < dh; ++i)
    for (uint32_t x = 0; x < dw; ++x) {
      double v = 0;
      for (size_t j = 0; j < ax.w[x].size(); ++j) {
        const int col = std::min(std::max(ax.first[x] + int(j), 0), int(sw) - 1);
        v += ax.w[x][j] * mid[size_t(i) * sw + col];
      }
      // Lanczos has negative lobes, so v can leave 0..255 and must be clamped before the cast.
      // 127.5 becomes 128, and -3.2 becomes 0.
      out[size_t(i) * dw + x] = uint8_t(std::min(std::max(floor(v + 0.5), 0.0), 255.0));
    }
  return out;
}

TEST(ResampleImages, WithinOneOfADoubleReferenceOnSmoothContent) {
  // The first size enlarges both axes and the second shrinks both by 1.5, which covers the plain
  // and the stretched kernel.
  const struct { uint32_t sw, sh, dw, dh; } sizes[] = {{720, 480, 1920, 1080}, {1920, 1080, 1280, 720}};
  for (const auto& z : sizes) {
    Picture src(1, z.sw, z.sh, 0, 0), dst(1, z.dw, z.dh, 0, 0);
    // Levels stay between 28 and 228, clear of the clamps, and each plane has its own wavelengths,
    // so exchanged planes would not match.
    for (int k = 0; k < 3; ++k) {
      const uint32_t w = k ? z.sw / 2 : z.sw, h = k ? z.sh / 2 : z.sh;
      const int32_t stride = k ? src.stride / 2 : src.stride;
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
          src.planes[k][size_t(y) * stride + x] =
              uint8_t(128.0 + 100.0 * sin(x / (37.0 + 9 * k)) * cos(y / (23.0 + 5 * k)) + 0.5);
    }
    ResamplerGeometry sg = src.geometry(), dg = dst.geometry();
    ResamplerHandle* raw = nullptr;
    ASSERT_EQ(Resampler_Create(&raw, 1, &sg, &dg, kResamplerFilterLanczos3, 0, nullptr), 0);
    HandlePtr h(raw);
    ASSERT_EQ(Resampler_Process(h.get(), src.in(), dst.out(), 0), 0);
    for (int k = 0; k < 3; ++k) {
      const uint32_t sw = k ? z.sw / 2 : z.sw, sh = k ? z.sh / 2 : z.sh, dw = k ? z.dw / 2 : z.dw, dh = k ? z.dh / 2 : z.dh;
      const std::vector<uint8_t> ref =
          ReferencePlane(src.planes[k].data(), k ? src.stride / 2 : src.stride, sw, sh, dw, dh);
      // The largest difference is gathered over the plane and checked once, giving one message per
      // plane instead of one per pixel. One level is allowed for the rounding of integer
      // arithmetic.
      int worst = 0;
      for (uint32_t y = 0; y < dh; ++y)
        for (uint32_t x = 0; x < dw; ++x)
          worst = std::max(worst, abs(int(dst.planes[k][size_t(y) * (k ? dst.stride / 2 : dst.stride) + x]) -
                                      int(ref[size_t(y) * dw + x])));
      EXPECT_LE(worst, 1) << z.sw << "x" << z.sh << " -> " << z.dw << "x" << z.dh << " plane " << k;
    }
  }
}

}  // namespace
