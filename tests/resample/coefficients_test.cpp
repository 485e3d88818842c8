// Coefficient tables: the worked geometries bit for bit, the built-in kernels'
// point values, the shortfall and overflow rules, the wide flag and the
// vertical addressing.
#include <gtest/gtest.h>

#include <float.h>
#include <math.h>

#include <vector>

#include "resample/builtin_filters.h"
#include "resample/coefficients.h"
#include "resample/plane_scaler.h"
#include "platform/fpu/double_precision.h"

namespace {

struct ScalerDeleter {
  void operator()(PlaneScaler* s) const { PlaneScaler_Free(s); }
};
using ScalerPtr = std::unique_ptr<PlaneScaler, ScalerDeleter>;

ScalerPtr MakeScaler(uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh, int filter, int bpp = 8) {
  ResamplerFilterDesc desc{};
  EXPECT_EQ(Resampler_GetBuiltinFilter(filter, &desc), 0);
  PlaneScaler* s = nullptr;
  EXPECT_EQ(PlaneScaler_Create(&s, sw, sh, dw, dh, int32_t(sw * bpp / 8), int32_t(dw * bpp / 8), &desc, bpp, 0), 0);
  return ScalerPtr(s);
}

std::vector<int> Row(const int16_t* table, int taps, int i) {
  return std::vector<int>(table + i * taps, table + (i + 1) * taps);
}

// Window start of output x in temporary-row columns, from the byte steps.
int HorizontalStart(const PlaneScaler* s, int x) {
  int start = 0;
  for (int i = 0; i <= x; ++i) start += s->window_steps[i];
  return start / (s->bits_per_pixel / 8);
}

TEST(ResampleCoefficients, Shrink1920To1280Triangle) {
  ScalerPtr s = MakeScaler(1920, 4, 1280, 4, kResamplerFilterTriangle, 32);
  EXPECT_EQ(s->scale_x, 1.5);
  EXPECT_EQ(s->factor_x, 1.5);
  EXPECT_EQ(s->excess_x, 0.5);
  EXPECT_EQ(s->taps_x, 4);
  EXPECT_EQ(s->margin_x, 1);
  EXPECT_EQ(Row(s->coefs_x, 4, 0), (std::vector<int>{14, 72, 42, 0}));
  EXPECT_EQ(Row(s->coefs_x, 4, 1), (std::vector<int>{0, 42, 72, 14}));
  EXPECT_EQ(Row(s->coefs_x, 4, 2), (std::vector<int>{14, 72, 42, 0}));
  EXPECT_EQ(s->window_steps[0], 0);
  EXPECT_EQ(HorizontalStart(s.get(), 1), 1);
  EXPECT_EQ(HorizontalStart(s.get(), 2), 3);
  EXPECT_EQ(HorizontalStart(s.get(), 1279), 1918);  // its window ends in the first right margin column
  EXPECT_EQ(s->wide_x, 0);
}

TEST(ResampleCoefficients, Shrink640To480TriangleKeepsDoubleRounding) {
  ScalerPtr s = MakeScaler(640, 4, 480, 4, kResamplerFilterTriangle);
  EXPECT_EQ(s->excess_x, 0.33333333333337123);
  // 80-bit arithmetic would give 0, 64, 64, 0 here.
  EXPECT_EQ(Row(s->coefs_x, 4, 1), (std::vector<int>{0, 63, 65, 0}));
}

TEST(ResampleCoefficients, Upscale720To1920Lanczos3IsWide) {
  ScalerPtr s = MakeScaler(720, 4, 1920, 4, kResamplerFilterLanczos3);
  EXPECT_EQ(s->scale_x, 0.375);
  EXPECT_EQ(s->factor_x, 1.0);
  EXPECT_EQ(s->excess_x, -0.625);
  EXPECT_EQ(s->taps_x, 6);
  EXPECT_EQ(s->margin_x, 3);
  EXPECT_EQ(Row(s->coefs_x, 6, 0), (std::vector<int>{1, -11, 45, 107, -18, 4}));
  EXPECT_EQ(s->wide_x, 1);
}

TEST(ResampleCoefficients, FieldTables1080To720) {
  ScalerPtr s = MakeScaler(8, 1080, 8, 720, kResamplerFilterTriangle);
  EXPECT_EQ(s->field_shift, -0.125);
  EXPECT_EQ(Row(s->coefs_y[kResamplerFrame], 4, 0), (std::vector<int>{14, 72, 42, 0}));
  EXPECT_EQ(Row(s->coefs_y[kResamplerTop], 4, 0), (std::vector<int>{17, 73, 38, 0}));
  EXPECT_EQ(Row(s->coefs_y[kResamplerBottom], 4, 0), (std::vector<int>{10, 71, 47, 0}));
  EXPECT_EQ(Resampler_VerticalRows(s.get(), kResamplerTop), 360u);
  EXPECT_EQ(Resampler_VerticalRows(s.get(), kResamplerBottom), 360u);
  EXPECT_EQ(s->coefs_x, nullptr);  // the width does not change
}

TEST(ResampleCoefficients, BuiltinKernelPoints) {
  kaplat::ScopedDoublePrecision precision;
  EXPECT_EQ(Resampler_FilterMitchell(0.0, nullptr), 0.8888888888888888);
  EXPECT_EQ(Resampler_FilterMitchell(1.0, nullptr), 0x1.c71c71c71c720p-5);
  EXPECT_EQ(Resampler_FilterMitchell(2.5, nullptr), 0.0);
  EXPECT_EQ(Resampler_FilterTriangle(1.0, nullptr), 0.0);
  EXPECT_EQ(Resampler_FilterTriangle(-0.25, nullptr), 0.75);
  EXPECT_EQ(Resampler_FilterLanczos3(3.0, nullptr), 0.0);
  EXPECT_EQ(Resampler_FilterLanczos3(0.0, nullptr), 1.0);
  ResamplerFilterDesc d{};
  EXPECT_EQ(Resampler_GetBuiltinFilter(1, &d), 0);
  EXPECT_EQ(d.support_x, 2.0);
  EXPECT_EQ(d.kernel_y, &Resampler_FilterMitchell);
  EXPECT_EQ(Resampler_GetBuiltinFilter(3, &d), 3);
  EXPECT_EQ(Resampler_GetBuiltinFilter(0, nullptr), 1);
}

TEST(ResampleCoefficients, RoundingOfTheRowSum) {
  const struct { int32_t sum; int expect; } cases[] = {
      {-65, 0}, {-64, 0}, {63, 0}, {64, 1}, {191, 1}, {192, 2}, {32703, 255}, {40000, 255}};
  for (const auto& c : cases) {
    EXPECT_EQ(Resampler_RoundSum(c.sum), c.expect) << c.sum;
  }
}

#ifdef _WIN32  // the x87 precision control exists on the i686 build only
TEST(ResampleCoefficients, CreateRestoresTheCallersPrecision) {
  const unsigned before = _controlfp(0, 0);
  _controlfp(_PC_64, _MCW_PC);
  { ScalerPtr s = MakeScaler(640, 4, 480, 4, kResamplerFilterTriangle); }
  EXPECT_EQ(_controlfp(0, 0) & _MCW_PC, unsigned(_PC_64));
  _controlfp(before, _MCW_PC);
}
#endif

// A kernel that hands out a fixed list of weights in call order.
struct WeightList {
  std::vector<double> w;
  size_t next = 0;
};
double ListKernel(double, void* ctx) {
  WeightList* l = static_cast<WeightList*>(ctx);
  return l->w[l->next++ % l->w.size()];
}

struct Built {
  ResamplerResult result;
  std::vector<int16_t> coefs;
  int32_t wide;
};

Built BuildOne(std::vector<double> weights) {
  WeightList list{std::move(weights)};
  const int T = int(list.w.size());
  Built b{0, std::vector<int16_t>(T), -1};
  int32_t start = 0;
  kaplat::ScopedDoublePrecision precision;
  b.result = Resampler_BuildCoefficients(1, ListKernel, &list, T, 0, 0, b.coefs.data(), &start, &b.wide,
                                         0, 1.0, 1.0, 0.0);
  return b;
}

TEST(ResampleCoefficients, ShortfallRules) {
  // Equal weights truncate to 21 each; the shortfall stays on the first of the tied taps.
  Built tie = BuildOne(std::vector<double>(6, 1.0));
  EXPECT_EQ(tie.coefs, (std::vector<int16_t>{23, 21, 21, 21, 21, 21}));
  // Weights summing to zero: every coefficient is 0 and tap 0 takes all 128.
  Built zero = BuildOne({0.0, 0.0, 0.0, 0.0});
  EXPECT_EQ(zero.coefs, (std::vector<int16_t>{128, 0, 0, 0}));
  // A later tap with a strictly larger value takes it: 21.33, 64, 21.33, 21.33.
  Built later = BuildOne({1.0, 3.0, 1.0, 1.0});
  EXPECT_EQ(later.coefs, (std::vector<int16_t>{21, 65, 21, 21}));
}

TEST(ResampleCoefficients, WideFlagCoversEverySampleOrder) {
  // Running sum over all-255 samples stays inside int16, but 255 at the
  // positive taps and 0 at the negative ones would not: wide.
  Built b = BuildOne({100, -90, 100, -90, 108, 0});
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(b.coefs, (std::vector<int16_t>{100, -90, 100, -90, 108, 0}));
  EXPECT_EQ(b.wide, 1);
  Built narrow = BuildOne({40, 50, 38, 0});
  EXPECT_EQ(narrow.wide, 0);
}

TEST(ResampleCoefficients, SumsBeyond32BitsAreRefused) {
  // All positive taps first: the running sum itself leaves 32 bits.
  std::vector<double> grouped(600, -1.0), alternating(600);
  for (int j = 0; j < 300; ++j) grouped[j] = 1.0;
  grouped[0] += 128.0 / 30000.0;
  EXPECT_EQ(BuildOne(grouped).result, 5);
  // Alternating signs keep the running sum small, yet 255 at the positive
  // taps alone sums past 32 bits.
  for (int j = 0; j < 600; ++j) alternating[j] = (j & 1) ? -1.0 : 1.0;
  alternating[0] += 128.0 / 30000.0;
  EXPECT_EQ(BuildOne(alternating).result, 5);
}

TEST(ResampleCoefficients, VerticalWindowsClampToThePicture) {
  // 4 rows up to 16 with Lanczos-3: output 0's window reaches rows -3..2.
  ScalerPtr s = MakeScaler(2, 4, 2, 16, kResamplerFilterLanczos3);
  const int T = s->taps_y;
  ASSERT_EQ(T, 6);
  const int32_t r = s->src_stride;
  auto rows_read = [&](int i) {
    int offset = 0;
    for (int k = 0; k <= i; ++k) offset += s->row_deltas[kResamplerFrame][k];
    std::vector<int> rows;
    for (int j = 0; j < T; ++j) {
      rows.push_back(offset / r);
      offset += s->row_steps[kResamplerFrame][i * T + j];
    }
    return rows;
  };
  EXPECT_EQ(rows_read(0), (std::vector<int>{0, 0, 0, 0, 1, 2}));
  EXPECT_EQ(rows_read(15), (std::vector<int>{1, 2, 3, 3, 3, 3}));
  EXPECT_EQ(s->row_steps[kResamplerFrame][16 * T - 1], 0);
}

TEST(ResampleCoefficients, OneRowDestinationHasEmptyFieldTables) {
  ScalerPtr s = MakeScaler(4, 4, 4, 1, kResamplerFilterTriangle);
  ASSERT_TRUE(s);
  EXPECT_NE(s->coefs_y[kResamplerFrame], nullptr);
  EXPECT_EQ(s->coefs_y[kResamplerTop], nullptr);
  EXPECT_EQ(s->row_steps[kResamplerBottom], nullptr);
}

}  // namespace
