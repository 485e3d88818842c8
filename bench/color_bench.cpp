// Colour conversion of one 1920x1080 frame, portable, MMX, SSE2 and all
// kernels, for the conversions the engine runs on every frame.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "bench.h"
#include "color/kacolor.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// One frame of `code` with tightly packed lines and a plane per role.
struct Frame {
  std::vector<uint8_t> planes[3];
  int32_t strides[3] = {0, 0, 0};

  explicit Frame(int code) {
    const int w = kWidth, h = kHeight;
    auto plane = [&](int i, int bytes, int rows) {
      strides[i] = bytes;
      planes[i].resize(size_t(bytes) * rows);
      for (size_t k = 0; k < planes[i].size(); ++k) planes[i][k] = uint8_t(k * 7 + k / 4099);
    };
    switch (code) {
      case 3: plane(0, w, h), plane(1, w / 2, h / 2), plane(2, w / 2, h / 2); break;
      case 4: plane(0, w, h), plane(1, w, h / 2); break;
      case 1: case 2: plane(0, 2 * w, h); break;
      case 7: case 8: plane(0, 4 * w, h); break;
      case 9: plane(0, 3 * w, h); break;
    }
  }
  uint8_t* plane(int i) { return planes[i].empty() ? nullptr : planes[i].data(); }
};

void BenchConvert(kabench::Run& run, int src, int dst, uint32_t mask) {
  Frame from(src), to(dst);
  ColorConvertRecord r;
  memset(&r, 0, sizeof r);
  r.srcCode = src, r.dstCode = dst, r.width = kWidth, r.height = kHeight;
  for (int i = 0; i < 3; ++i) {
    r.srcPlane[i] = from.plane(i), r.srcStride[i] = from.strides[i];
    r.dstPlane[i] = to.plane(i), r.dstStride[i] = to.strides[i];
  }
  KaColorContext* ctx = KaColor_Create(&mask);
  run.Measure([&] {
    KaColor_Convert(ctx, &r);
    kabench::DoNotOptimize(to.plane(0));
  });
  KaColor_Destroy(ctx);
}

}  // namespace

// The masks of each kernel class: MMX (CPUID bit 23), with SSE2 (bit 26),
// and everything (AVX2 rows where the processor has them).
#define COLOR_BENCH(label, fn, src, dst)                                                                      \
  KA_BENCH("color/" label "_1920x1080/portable", fn##Portable) { BenchConvert(run, src, dst, 0); }             \
  KA_BENCH("color/" label "_1920x1080/mmx", fn##Mmx) { BenchConvert(run, src, dst, 1u << 23); }                  \
  KA_BENCH("color/" label "_1920x1080/sse2", fn##Sse2) { BenchConvert(run, src, dst, (1u << 23) | (1u << 26)); } \
  KA_BENCH("color/" label "_1920x1080/all", fn##All) { BenchConvert(run, src, dst, 0xFFFFFFFFu); }

COLOR_BENCH("yuy2_to_yv12", Yuy2ToYv12, 1, 3)
COLOR_BENCH("uyvy_to_yv12", UyvyToYv12, 2, 3)
COLOR_BENCH("nv12_to_yv12", Nv12ToYv12, 4, 3)
COLOR_BENCH("rgb24_to_yv12", Rgb24ToYv12, 9, 3)
COLOR_BENCH("rgb32_to_yv12", Rgb32ToYv12, 7, 3)
COLOR_BENCH("yv12_to_yv12", Yv12ToYv12, 3, 3)
COLOR_BENCH("yv12_to_nv12", Yv12ToNv12, 3, 4)
COLOR_BENCH("yv12_to_rgb32", Yv12ToRgb32, 3, 7)
COLOR_BENCH("yv12_to_argb32", Yv12ToArgb32, 3, 8)

// The copy of a frame of the RGB destinations' size, the yardstick for
// conversions to 32-bit RGB.
KA_BENCH("color/copy_rgb32_1920x1080", CopyRgb32Frame) {
  std::vector<uint8_t> src(size_t(kWidth) * kHeight * 4, 0x40), dst(src.size());
  run.Measure([&] {
    memcpy(dst.data(), src.data(), src.size());
    kabench::DoNotOptimize(dst.data());
  });
}
