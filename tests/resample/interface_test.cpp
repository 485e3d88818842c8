// Resampler_Create / Resampler_Process / Resampler_Destroy: result codes,
// copying, field modes and bottom-up output.
#include <gtest/gtest.h>

#include <math.h>

#include <limits>
#include <memory>
#include <vector>

#include "resample/plane_scaler.h"
#include "resample/resampler.h"

namespace {

// Drives the three entry points through tables of calls with expected result codes, then checks
// the bytes they produce. Box is a plain custom kernel for the creation cases. Handles that
// outlive a single check sit in a HandlePtr, usually built by Make. Sources come from the
// repeatable Pattern, and destinations are mostly prefilled with 0xEE to expose stray writes.
// Expected bytes come from the source rows themselves, from a small formula, or from a second call
// in another mode.
double Box(double x, void*) { return fabs(x) <= 0.5 ? 1.0 : 0.0; }

struct HandleDeleter {
  // unique_ptr skips the deleter for a null pointer, so a failed Make does not end in
  // Resampler_Destroy(nullptr), which returns 1.
  void operator()(ResamplerHandle* h) const { Resampler_Destroy(h); }
};
using HandlePtr = std::unique_ptr<ResamplerHandle, HandleDeleter>;

// custom is held by value and cannot say "absent", so pass_custom decides whether its address or a
// null pointer goes to Resampler_Create.
struct CreateCase {
  const char* what;
  int32_t format;
  ResamplerGeometry src, dst;
  int32_t filter;
  ResamplerFilterDesc custom;
  bool pass_custom;
  ResamplerResult expect;
};

const ResamplerFilterDesc kBox{Box, Box, nullptr, 1.0, 1.0};
// Lacks the horizontal kernel, which is accepted only while the width stays the same: 8 to 8
// succeeds, 8 to 10 gives 1.
const ResamplerFilterDesc kNoX{nullptr, Box, nullptr, 0.0, 1.0};
// NaN compares false with everything, so a test such as support < 0 lets it through; the table has
// a case that must still be refused.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Expected codes follow a pattern: 1 for null pointers and unusable descriptors, 3 for an unknown
// format or filter, 5 for sizes, strides and supports out of range. Each failing case must also
// leave the output handle alone.
TEST(ResampleInterface, CreateResults) {
  // Geometries read stride, width, height. For the window step, 40000 pixels to 2 is 20000 per
  // output: 80000 bytes at 4 bytes per pixel, above the int16 limit of 32767, but 20000 at 1 byte.
  // In the 16 to 4 shrink a support of 0.1 spans 0.1 x 4 = 0.4 source pixels, less than one.
  const CreateCase cases[] = {
      {"plain", 0, {32, 8, 8}, {40, 10, 6}, 0, {}, false, 0},
      {"zero width", 0, {32, 0, 8}, {40, 10, 6}, 0, {}, false, 5},
      {"zero destination height", 0, {32, 8, 8}, {40, 10, 0}, 0, {}, false, 5},
      {"1-pixel source", 0, {32, 1, 8}, {40, 10, 6}, 0, {}, false, 5},
      {"1-row source", 0, {32, 8, 1}, {40, 10, 6}, 0, {}, false, 5},
      {"1-pixel destination", 0, {32, 8, 8}, {4, 1, 1}, 1, {}, false, 0},
      {"65535 wide", 0, {262140, 65535, 2}, {131072, 32768, 2}, 0, {}, false, 0},
      {"65535 high", 0, {8, 2, 65535}, {8, 2, 2}, 0, {}, false, 0},
      {"65536 wide", 0, {8, 65536, 2}, {8, 2, 2}, 0, {}, false, 5},
      {"odd planar size", 1, {1280, 1280, 720}, {1282, 1281, 720}, 0, {}, false, 5},
      {"odd packed size", 0, {5120, 1280, 720}, {5124, 1281, 720}, 0, {}, false, 0},
      {"negative stride", 0, {-32, 8, 8}, {40, 10, 6}, 0, {}, false, 5},
      {"zero strides", 0, {0, 8, 8}, {0, 10, 6}, 0, {}, false, 0},
      {"custom, unchanged width, no kernel_x", 0, {32, 8, 8}, {32, 8, 6}, 3, kNoX, true, 0},
      {"custom, changed width, no kernel_x", 0, {32, 8, 8}, {40, 10, 6}, 3, kNoX, true, 1},
      {"custom, null descriptor", 0, {32, 8, 8}, {40, 10, 6}, 3, {}, false, 1},
      {"custom, box", 2, {24, 8, 8}, {30, 10, 6}, 3, kBox, true, 0},
      {"filter 4", 0, {32, 8, 8}, {40, 10, 6}, 4, {}, false, 3},
      {"format 5", 5, {32, 8, 8}, {40, 10, 6}, 0, {}, false, 3},
      // Supports that cannot size a window or its margins.
      {"negative support", 0, {32, 8, 8}, {40, 10, 6}, 3, {Box, Box, nullptr, -1.0, 1.0}, true, 1},
      {"NaN support on an unchanged axis", 0, {32, 8, 8}, {32, 8, 6}, 3, {Box, Box, nullptr, kNaN, 1.0}, true, 1},
      {"support too small for the shrink", 0, {64, 16, 8}, {16, 4, 8}, 3, {Box, Box, nullptr, 0.1, 1.0}, true, 1},
      {"huge support", 0, {32, 8, 8}, {40, 10, 6}, 3, {Box, Box, nullptr, 1e9, 1.0}, true, 5},
      {"infinite support", 0, {32, 8, 8}, {40, 10, 6}, 3, {Box, Box, nullptr, HUGE_VAL, 1.0}, true, 5},
      // A window step of 20000 pixels fits int16 for 1 byte per pixel only.
      {"window step beyond int16", 0, {160000, 40000, 2}, {8, 2, 2}, 0, {}, false, 5},
      {"window step within int16", 1, {40000, 40000, 4}, {4, 2, 4}, 0, {}, false, 0},
  };
  for (const CreateCase& c : cases) {
    // A marker that is never dereferenced. Starting from null would not show whether a failing
    // call had stored null.
    ResamplerHandle* h = reinterpret_cast<ResamplerHandle*>(0x1234);
    const ResamplerResult r =
        Resampler_Create(&h, c.format, &c.src, &c.dst, c.filter, 0, c.pass_custom ? &c.custom : nullptr);
    EXPECT_EQ(r, c.expect) << c.what;
    if (r == 0) {
      EXPECT_EQ(Resampler_Destroy(h), 0);
    } else {
      EXPECT_EQ(h, reinterpret_cast<ResamplerHandle*>(0x1234)) << c.what << ": out written on failure";
    }
  }
  // The geometry is valid, so the null argument alone accounts for each result.
  ResamplerGeometry g{32, 8, 8};
  ResamplerHandle* h = nullptr;
  EXPECT_EQ(Resampler_Create(nullptr, 0, &g, &g, 0, 0, nullptr), 1);
  EXPECT_EQ(Resampler_Create(&h, 0, nullptr, &g, 0, 0, nullptr), 1);
  EXPECT_EQ(Resampler_Create(&h, 0, &g, nullptr, 0, 0, nullptr), 1);
  EXPECT_EQ(Resampler_Destroy(nullptr), 1);
}

// Geometries are taken by value so that callers can write them as braced lists while their
// addresses go to Resampler_Create. Filter 1 is the default; a failure is reported here and yields
// a null pointer.
HandlePtr Make(int32_t format, ResamplerGeometry src, ResamplerGeometry dst, uint32_t flags = 0, int filter = 1) {
  ResamplerHandle* h = nullptr;
  EXPECT_EQ(Resampler_Create(&h, format, &src, &dst, filter, flags, nullptr), 0);
  return HandlePtr(h);
}

// Only result codes are checked, so source and destination may share the same three buffers.
TEST(ResampleInterface, ProcessResults) {
  std::vector<uint8_t> a(64 * 1100), b(64 * 1100), c(64 * 1100);
  uint8_t* planes[3] = {a.data(), b.data(), c.data()};
  uint8_t* missing[3] = {a.data(), nullptr, c.data()};
  uint8_t* none[3] = {nullptr, b.data(), c.data()};
  HandlePtr planar = Make(1, {16, 16, 8}, {16, 8, 16});
  // 1082 luma rows leave 541 chroma rows, an odd number that cannot be split into two fields.
  // Field mode must return 4, while frame mode works on the same handle.
  HandlePtr planar1082 = Make(1, {4, 4, 1082}, {4, 4, 1080});
  HandlePtr packed_odd = Make(0, {16, 4, 3}, {16, 4, 6});
  // 2x4 luma leaves chroma planes of one pixel per row, scaled up and down.
  HandlePtr tiny_up = Make(1, {2, 2, 4}, {8, 8, 8}, 0, 2);
  // In field mode the two chroma rows of the destination are divided, so each field writes a
  // single pixel.
  HandlePtr tiny_down = Make(1, {8, 8, 8}, {2, 2, 4}, 0, 2);
  // A destination stride above 0x3FFFFFFF with one row: frame mode touches row 0 only.
  HandlePtr huge_stride = Make(0, {8, 2, 2}, {0x40000000, 2, 1});
  // A field skips every other row, which doubles the stride: 2 x 0x40000000 no longer fits int32,
  // while 2 x 0x3FFFFFFF just does. The handle pointers here are borrowed from the HandlePtrs
  // above.
  const struct {
    const char* what;
    ResamplerHandle* h;
    uint8_t* const* src;
    uint8_t* const* dst;
    uint32_t flags;
    ResamplerResult expect;
  } cases[] = {
      {"frame", planar.get(), planes, planes, 0, 0},
      {"both fields", planar.get(), planes, planes, 1, 0},
      {"1-pixel chroma source", tiny_up.get(), planes, planes, 0, 0},
      {"1-pixel chroma destination", tiny_down.get(), planes, planes, 1, 0},
      {"null handle", nullptr, planes, planes, 0, 1},
      {"null src", planar.get(), nullptr, planes, 0, 1},
      {"null dst", planar.get(), planes, nullptr, 0, 1},
      {"null src[0]", planar.get(), none, planes, 0, 1},
      {"null dst[0]", planar.get(), planes, none, 0, 1},
      {"null chroma plane", planar.get(), planes, missing, 0, 1},
      {"planar field height 1082", planar1082.get(), planes, planes, 4, 4},
      {"planar frame height 1082", planar1082.get(), planes, planes, 0, 0},
      {"packed odd field height", packed_odd.get(), planes, planes, 2, 4},
      {"field stride above 0x3FFFFFFF", huge_stride.get(), planes, planes, 1, 5},
      {"frame stride above 0x3FFFFFFF", huge_stride.get(), planes, planes, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Resampler_Process(c.h, c.src, c.dst, c.flags), c.expect) << c.what;
  }
}

// Takes bits 13 to 20 of a multiplicative hash, so the bytes are the same whether size_t has 32 or
// 64 bits. Raising the seed by one raises each byte by 4 or 5 modulo 256, so planes with
// neighbouring seeds differ everywhere.
std::vector<uint8_t> Pattern(size_t n, unsigned seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i * 2654435761u + seed * 40503u) >> 13);
  return v;
}

// Make uses filter 1, yet the bytes must arrive unchanged, because an axis of equal size is
// copied. Flag 1 must match the plain frame: each field is copied to its own rows.
TEST(ResampleInterface, EqualSizesCopyBytes) {
  for (int32_t format : {0, 1, 2}) {
    for (uint32_t flags : {0u, 1u, 2u, 4u}) {
      const int bpp = format == 0 ? 4 : (format == 2 ? 3 : 1);
      // The paddings differ, 5 against 3, so using one stride in place of the other shifts the
      // rows and fails the comparison.
      const int w = 12, h = 8, src_stride = w * bpp + 5, dst_stride = w * bpp + 3;
      std::vector<uint8_t> src = Pattern(size_t(src_stride) * h, 7), dst(size_t(dst_stride) * h, 0xEE);
      std::vector<uint8_t> su = Pattern(src.size(), 8), sv = Pattern(src.size(), 9);
      std::vector<uint8_t> du(dst.size(), 0xEE), dv(dst.size(), 0xEE);
      HandlePtr r = Make(format, {src_stride, uint32_t(w), uint32_t(h)}, {dst_stride, uint32_t(w), uint32_t(h)});
      const uint8_t* s3[3] = {src.data(), su.data(), sv.data()};
      uint8_t* d3[3] = {dst.data(), du.data(), dv.data()};
      ASSERT_EQ(Resampler_Process(r.get(), s3, d3, flags), 0);
      const int rows = (flags & 6) ? h / 2 : h;  // a single field fills the first half
      for (int y = 0; y < rows; ++y) {
        // Bit 2 selects the odd source rows and bit 4 the even ones: output row 3 comes from row 7
        // with flags 2 and from row 6 with flags 4.
        const int sy = (flags & 6) ? 2 * y + ((flags & 2) ? 1 : 0) : y;
        ASSERT_EQ(memcmp(&dst[size_t(y) * dst_stride], &src[size_t(sy) * src_stride], size_t(w) * bpp), 0)
            << "format " << format << " flags " << flags << " row " << y;
      }
    }
  }
}

// The peak sits at -0.5 and the kernel is zero outside -1.5 to 0.5. At equal sizes the taps fall
// on whole offsets: -1 and 0 weigh 0.5 each, while -2 and 1 weigh nothing.
double HalfLeftTriangle(double x, void*) {
  const double a = fabs(x + 0.5);
  return a < 1.0 ? 1.0 - a : 0.0;
}

// With kResamplerFilterUnchanged an axis of unchanged size is filtered: a
// triangle centred half a pixel up and left averages each sample with the one
// before it, rows first (edges repeated, halves rounded up), on every path,
// down to pictures whose chroma is one sample.
TEST(ResampleInterface, UnchangedAxesFilteredOnRequest) {
  // The support is 1.5 because it is measured from the kernel's origin to its farther end, on the
  // left.
  const ResamplerFilterDesc moved{HalfLeftTriangle, HalfLeftTriangle, nullptr, 1.5, 1.5};
  const struct {
    int32_t format;
    int w, h;
  } cases[] = {{0, 12, 8}, {0, 2, 2}, {0, 38, 6}, {1, 12, 8}, {1, 2, 2}, {1, 38, 6}};
  for (const auto& c : cases) {
    // The same expected bytes are demanded with all paths allowed, without SSE2, and without SSE2
    // and MMX.
    for (uint32_t paths : {0u, uint32_t(kResamplerNoSse2), uint32_t(kResamplerNoSse2 | kResamplerNoMmx)}) {
      const int32_t format = c.format;
      const int bpp = format == 0 ? 4 : 1;
      const int w = c.w, h = c.h, stride = w * bpp + 4;
      const ResamplerGeometry g{stride, uint32_t(w), uint32_t(h)};
      ResamplerHandle* raw = nullptr;
      ASSERT_EQ(Resampler_Create(&raw, format, &g, &g, kResamplerFilterCustom,
                                 paths | kResamplerFilterUnchanged, &moved), 0);
      HandlePtr r(raw);
      std::vector<uint8_t> src[3], dst[3];
      for (int k = 0; k < 3; ++k) {
        src[k] = Pattern(size_t(stride) * h, 11 + k);
        dst[k].assign(src[k].size(), 0xEE);
      }
      const uint8_t* s3[3] = {src[0].data(), src[1].data(), src[2].data()};
      uint8_t* d3[3] = {dst[0].data(), dst[1].data(), dst[2].data()};
      ASSERT_EQ(Resampler_Process(r.get(), s3, d3, 0), 0);
      for (int k = 0; k < (format == 1 ? 3 : 1); ++k) {
        const int pw = k ? w / 2 : w, ph = k ? h / 2 : h, ps = k ? stride / 2 : stride;
        // Only the low side needs clamping, since the kernel looks back one sample and never
        // ahead.
        auto at = [&](int x, int y, int c) {
          return int(src[k][size_t(y < 0 ? 0 : y) * ps + size_t(x < 0 ? 0 : x) * bpp + c]);
        };
        for (int y = 0; y < ph; ++y)
          for (int x = 0; x < pw; ++x)
            for (int c = 0; c < bpp; ++c) {
              // The vertical average is rounded to a byte before the horizontal one, and the
              // formula has to round twice as well. With 1 above 0 on the left and zeros here,
              // left is 1, here is 0 and the result is 1, whereas a single average of the four,
              // 0.25, would round to 0.
              const int left = (at(x - 1, y - 1, c) + at(x - 1, y, c) + 1) >> 1;
              const int here = (at(x, y - 1, c) + at(x, y, c) + 1) >> 1;
              ASSERT_EQ(dst[k][size_t(y) * ps + size_t(x) * bpp + c], (left + here + 1) >> 1)
                  << "format " << format << " " << w << "x" << h << " paths " << paths
                  << " plane " << k << " at " << x << ", " << y;
            }
      }
    }
  }
  // Every axis then needs a kernel.
  const ResamplerGeometry g{32, 8, 8};
  ResamplerHandle* h = reinterpret_cast<ResamplerHandle*>(0x1234);
  // CreateResults accepts kNoX for an unchanged width; with the flag set that width is filtered
  // too, so the missing kernel becomes an error.
  EXPECT_EQ(Resampler_Create(&h, 0, &g, &g, kResamplerFilterCustom, kResamplerFilterUnchanged, &kNoX), 1);
  EXPECT_EQ(h, reinterpret_cast<ResamplerHandle*>(0x1234));
}

// Output of a 4:2:0 vertical scale from a source whose rows of one parity are replaced.
struct Planar {
  // Both heights divide by 4, so the chroma rows, 8 and 12, still split evenly into fields. The
  // even stride gives chroma 10 bytes per row for 8 pixels.
  static constexpr int kW = 16, kSrcH = 16, kDstH = 24, kStride = 20;
  std::vector<uint8_t> src[3], dst[3];
  // Equal seeds give equal pictures, so two instances can be compared after different calls.
  // Chroma buffers are as large as luma, and the unused tail stays 0xEE unless something writes
  // too far.
  explicit Planar(unsigned seed) {
    for (int k = 0; k < 3; ++k) {
      src[k] = Pattern(size_t(kStride) * kSrcH, seed + k);
      dst[k].assign(size_t(kStride) * kDstH, 0xEE);
    }
  }
  // Parity counts rows within each plane, so chroma rows are spoilt by their own numbering and not
  // by that of the luma rows they belong to.
  void SpoilRows(int parity) {
    for (int k = 0; k < 3; ++k) {
      const int stride = k ? kStride / 2 : kStride, rows = k ? kSrcH / 2 : kSrcH;
      for (int y = parity; y < rows; y += 2) memset(&src[k][size_t(y) * stride], 0x5A, size_t(stride));
    }
  }
  ResamplerResult Run(ResamplerHandle* h, uint32_t flags) {
    const uint8_t* s[3] = {src[0].data(), src[1].data(), src[2].data()};
    uint8_t* d[3] = {dst[0].data(), dst[1].data(), dst[2].data()};
    return Resampler_Process(h, s, d, flags);
  }
};

// A both-fields call supplies the expected rows for the single-field calls, all on one handle.
TEST(ResampleInterface, FieldModes) {
  HandlePtr h = Make(1, {Planar::kStride, Planar::kW, Planar::kSrcH}, {Planar::kStride, Planar::kW, Planar::kDstH});
  Planar both(1);
  ASSERT_EQ(both.Run(h.get(), 1), 0);
  // The combined values settle precedence: 6 and 3 act like 2, and 5 acts like 4, so bit 2 wins
  // over 4, and either wins over 1.
  for (uint32_t flags : {2u, 4u, 6u, 5u, 3u}) {
    const int parity = (flags & 2) ? 1 : 0;  // the rows this field reads
    Planar clean(1), spoilt(1);
    // Overwrites the rows this field must not read; if the output still equals the clean one, they
    // had no influence.
    spoilt.SpoilRows(1 - parity);
    ASSERT_EQ(clean.Run(h.get(), flags), 0);
    ASSERT_EQ(spoilt.Run(h.get(), flags), 0);
    for (int k = 0; k < 3; ++k) {
      const int stride = k ? Planar::kStride / 2 : Planar::kStride, rows = k ? Planar::kDstH / 2 : Planar::kDstH;
      EXPECT_EQ(clean.dst[k], spoilt.dst[k]) << "flags " << flags << ": read rows of the other field";
      // With flags 2, row 3 here must equal row 7 of the both-fields picture.
      for (int y = 0; y < rows / 2; ++y) {
        // The single field's rows come one after another and equal that
        // field's rows of the both-fields call.
        EXPECT_EQ(memcmp(&clean.dst[k][size_t(y) * stride], &both.dst[k][size_t(2 * y + parity) * stride],
                         size_t(stride == Planar::kStride ? Planar::kW : Planar::kW / 2)), 0)
            << "flags " << flags << " plane " << k << " row " << y;
      }
      // Luma is checked from byte 12 x 20 = 240 and chroma from 6 x 10 = 60, up to the end of the
      // buffer.
      for (size_t i = size_t(rows / 2) * stride; i < clean.dst[k].size(); ++i)
        ASSERT_EQ(clean.dst[k][i], 0xEE) << "flags " << flags << " wrote past its field";
    }
  }
  // The scaler's own strides are untouched by a single-field call.
  Planar after(1), fresh(1);
  // The frame call covers all rows that the field call wrote, so the handle's earlier use may
  // leave no trace. A second handle that has not run a field provides the comparison.
  ASSERT_EQ(after.Run(h.get(), 2), 0);
  ASSERT_EQ(after.Run(h.get(), 0), 0);
  HandlePtr h2 = Make(1, {Planar::kStride, Planar::kW, Planar::kSrcH}, {Planar::kStride, Planar::kW, Planar::kDstH});
  ASSERT_EQ(fresh.Run(h2.get(), 0), 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(after.dst[k], fresh.dst[k]);
}

TEST(ResampleInterface, BottomUpStartAddresses) {
  // Equal sizes copy, so each destination row can be matched to its source row.
  const int w = 8, h = 6, s = 12;
  // Bottom-up output is stored as negative destination strides; for chroma, -12 / 2 gives -6.
  HandlePtr up = Make(1, {s, w, h}, {s, w, h}, kResamplerBottomUp);
  EXPECT_EQ(up->dst_stride, -s);
  EXPECT_EQ(up->luma->dst_stride, -s);
  EXPECT_EQ(up->chroma->dst_stride, -s / 2);
  std::vector<uint8_t> src[3], dst[3];
  for (int k = 0; k < 3; ++k) {
    src[k] = Pattern(size_t(s) * h, k + 3);
    dst[k].assign(size_t(s) * h, 0xEE);
  }
  const uint8_t* sp[3] = {src[0].data(), src[1].data(), src[2].data()};
  uint8_t* dp[3] = {dst[0].data(), dst[1].data(), dst[2].data()};
  ASSERT_EQ(Resampler_Process(up.get(), sp, dp, 0), 0);
  // Source row 0 lands in the last row, at byte 5 x 12 = 60, and row 5 at byte 0.
  for (int y = 0; y < h; ++y)
    EXPECT_EQ(memcmp(&dst[0][size_t(h - 1 - y) * s], &src[0][size_t(y) * s], w), 0) << "luma row " << y;
  // The first chroma row lands at dst[k] + B / 4 - s / 2.
  const size_t B = size_t(h) * s;
  // B is 72, so chroma row 0 starts at 18 - 6 = 12, row 1 at 6 and row 2 at 0. The last offset is
  // exactly 0, so the unsigned subtraction does not wrap.
  for (int k = 1; k < 3; ++k)
    for (int y = 0; y < h / 2; ++y)
      EXPECT_EQ(memcmp(&dst[k][B / 4 - s / 2 - size_t(y) * (s / 2)], &src[k][size_t(y) * (s / 2)], w / 2),
                0) << "plane " << k << " row " << y;

  // Packed, scaled: the bottom-up picture is the top-down one upside down.
  std::vector<uint8_t> in = Pattern(size_t(40) * 7, 5), top(size_t(48) * 9, 0), bottom(size_t(48) * 9, 0);
  HandlePtr down = Make(0, {40, 10, 7}, {48, 12, 9});
  HandlePtr flipped = Make(0, {40, 10, 7}, {48, 12, 9}, kResamplerBottomUp);
  // Packed formats use only the first pointer, so the other two may be null.
  const uint8_t* ip[3] = {in.data(), nullptr, nullptr};
  uint8_t* tp[3] = {top.data(), nullptr, nullptr};
  uint8_t* bp[3] = {bottom.data(), nullptr, nullptr};
  ASSERT_EQ(Resampler_Process(down.get(), ip, tp, 0), 0);
  ASSERT_EQ(Resampler_Process(flipped.get(), ip, bp, 0), 0);
  // Rows are 12 x 4 = 48 bytes with no padding, so whole rows are compared, row 0 of one picture
  // against row 8 of the other.
  for (int y = 0; y < 9; ++y) EXPECT_EQ(memcmp(&top[size_t(y) * 48], &bottom[size_t(8 - y) * 48], 48), 0);
}

}  // namespace
