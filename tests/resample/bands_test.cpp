// Bands: a picture scaled in n bands of output rows, each with its own
// temporary row and run in any order, has exactly the bytes of one call, in
// every format and field mode, at odd sizes and band counts, including counts
// above the row count (empty bands).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "resample/resampler.h"

namespace {

struct HandleDeleter {
  void operator()(ResamplerHandle* h) const { Resampler_Destroy(h); }
};
using HandlePtr = std::unique_ptr<ResamplerHandle, HandleDeleter>;

struct Planes {
  std::vector<uint8_t> p[3];
  const uint8_t* in[3];
  uint8_t* out[3];
  Planes(int format, int32_t stride, uint32_t h, std::mt19937* random) {
    p[0].resize(size_t(stride) * h);
    if (format == kResamplerFormatPlanar420)
      for (int k = 1; k < 3; ++k) p[k].resize(size_t(stride / 2) * (h / 2));
    for (auto& plane : p)
      for (auto& b : plane) b = uint8_t(random ? (*random)() : 0xA5);
    for (int k = 0; k < 3; ++k) {
      uint8_t* d = p[k].empty() ? p[0].data() : p[k].data();
      in[k] = d;
      out[k] = d;
    }
  }
};

struct BandCase {
  int format;
  uint32_t sw, sh, dw, dh;
  int filter;
  uint32_t flags;  // process flags: frame, both fields, one field
};

int BytesPerPixel(int format) { return format == kResamplerFormat32 ? 4 : format == kResamplerFormat24 ? 3 : 1; }

TEST(ResampleBands, AnyBandSplitGivesTheBytesOfOneCall) {
  const uint32_t kModes[4] = {0, kResamplerBothFields, kResamplerTopField, kResamplerBottomField};
  std::vector<BandCase> cases;
  for (uint32_t flags : kModes) {
    // Enlarging, shrinking, one axis only; odd sizes where the format allows.
    cases.push_back({kResamplerFormatPlanar420, 38, 44, 94, 60, kResamplerFilterLanczos3, flags});
    cases.push_back({kResamplerFormatPlanar420, 190, 108, 66, 36, kResamplerFilterMitchell, flags});
    cases.push_back({kResamplerFormatPlanar420, 64, 40, 64, 72, kResamplerFilterTriangle, flags});
    cases.push_back({kResamplerFormatPlanar420, 62, 48, 98, 48, kResamplerFilterLanczos3, flags});
    cases.push_back({kResamplerFormat32, 37, 22, 53, 46, kResamplerFilterMitchell, flags});
    cases.push_back({kResamplerFormat24, 41, 58, 29, 18, kResamplerFilterLanczos3, flags});
  }
  std::mt19937 random(25);
  for (const BandCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << ", " << c.sw << "x" << c.sh << " -> " << c.dw
                                    << "x" << c.dh << ", flags " << c.flags);
    const int bpp = BytesPerPixel(c.format);
    // Odd padding gives odd strides on the packed formats.
    const int32_t sstride = int32_t(c.sw) * bpp + (c.format == kResamplerFormatPlanar420 ? 6 : 5);
    const int32_t dstride = int32_t(c.dw) * bpp + (c.format == kResamplerFormatPlanar420 ? 10 : 3);
    const ResamplerGeometry from = {sstride, c.sw, c.sh}, to = {dstride, c.dw, c.dh};
    ResamplerHandle* raw = nullptr;
    ASSERT_EQ(kResamplerOk, Resampler_Create(&raw, c.format, &from, &to, c.filter, 0, nullptr));
    HandlePtr handle(raw);
    Planes src(c.format, sstride, c.sh, &random);
    Planes whole(c.format, dstride, c.dh, nullptr);
    ASSERT_EQ(kResamplerOk, Resampler_Process(handle.get(), src.in, whole.out, c.flags));

    for (int32_t count : {2, 3, 7, int32_t(kResamplerMaxBands)}) {
      SCOPED_TRACE(testing::Message() << count << " bands");
      ASSERT_EQ(kResamplerOk, Resampler_SetBands(handle.get(), count));
      Planes banded(c.format, dstride, c.dh, nullptr);
      // Backwards, so that no band leans on one before it.
      for (int32_t band = count - 1; band >= 0; --band)
        ASSERT_EQ(kResamplerOk, Resampler_ProcessBand(handle.get(), src.in, banded.out, c.flags, band, count));
      for (int k = 0; k < 3; ++k) EXPECT_TRUE(banded.p[k] == whole.p[k]) << "plane " << k;
    }
  }
}

TEST(ResampleBands, RefusesBandsWithoutTheirRows) {
  const ResamplerGeometry from = {64, 64, 32}, to = {96, 96, 48};
  ResamplerHandle* raw = nullptr;
  ASSERT_EQ(kResamplerOk,
            Resampler_Create(&raw, kResamplerFormatPlanar420, &from, &to, kResamplerFilterLanczos3, 0, nullptr));
  HandlePtr handle(raw);
  Planes src(kResamplerFormatPlanar420, 64, 32, nullptr), dst(kResamplerFormatPlanar420, 96, 48, nullptr);
  // Band 0 uses the resampler's own row; later bands need Resampler_SetBands first.
  EXPECT_EQ(kResamplerOk, Resampler_ProcessBand(handle.get(), src.in, dst.out, 0, 0, 4));
  EXPECT_EQ(kResamplerBadArgument, Resampler_ProcessBand(handle.get(), src.in, dst.out, 0, 1, 4));
  EXPECT_EQ(kResamplerBadArgument, Resampler_ProcessBand(handle.get(), src.in, dst.out, 0, 4, 4));
  EXPECT_EQ(kResamplerBadArgument, Resampler_ProcessBand(handle.get(), src.in, dst.out, 0, -1, 4));
  EXPECT_EQ(kResamplerBadArgument, Resampler_SetBands(handle.get(), 0));
  EXPECT_EQ(kResamplerBadArgument, Resampler_SetBands(handle.get(), kResamplerMaxBands + 1));
  ASSERT_EQ(kResamplerOk, Resampler_SetBands(handle.get(), 4));
  EXPECT_EQ(kResamplerOk, Resampler_ProcessBand(handle.get(), src.in, dst.out, 0, 3, 4));
}

}  // namespace
