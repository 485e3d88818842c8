// Resampler: one YV12 frame per iteration, per kernel family (create flags
// 3 portable, 2 MMX, 4 SSE2, 0 SSSE3), for Lanczos-3 and Mitchell.
#include <math.h>

#include <vector>

#include "bench.h"
#include "resample/resampler.h"

namespace {

void ScaleFrame(kabench::Run& run, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh, int filter, uint32_t flags) {
  std::vector<uint8_t> src(size_t(sw) * sh * 3 / 2), dst(size_t(dw) * dh * 3 / 2);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(128 + 90 * sin(double(i % sw) / 29.0) * cos(double(i / sw) / 17.0));
  const ResamplerGeometry sg{int32_t(sw), sw, sh}, dg{int32_t(dw), dw, dh};
  ResamplerHandle* h = nullptr;
  if (Resampler_Create(&h, kResamplerFormatPlanar420, &sg, &dg, filter, flags, nullptr) != 0) {
    run.Fail("Resampler_Create refused the case");
    return;
  }
  const uint8_t* in[3] = {src.data(), src.data() + size_t(sw) * sh, src.data() + size_t(sw) * sh * 5 / 4};
  uint8_t* out[3] = {dst.data(), dst.data() + size_t(dw) * dh, dst.data() + size_t(dw) * dh * 5 / 4};
  run.Measure([&] {
    Resampler_Process(h, in, out, 0);
    kabench::DoNotOptimize(dst.data());
  });
  Resampler_Destroy(h);
}

}  // namespace

#define KA_RESAMPLE_BENCH(NAME, SW, SH, DW, DH, FILTER)                                                  \
  KA_BENCH("resample/" NAME "/portable", Bench_##FILTER##_##SW##_##DW##_portable) { ScaleFrame(run, SW, SH, DW, DH, FILTER, 3); } \
  KA_BENCH("resample/" NAME "/mmx", Bench_##FILTER##_##SW##_##DW##_mmx) { ScaleFrame(run, SW, SH, DW, DH, FILTER, 2); }        \
  KA_BENCH("resample/" NAME "/sse2", Bench_##FILTER##_##SW##_##DW##_sse2) { ScaleFrame(run, SW, SH, DW, DH, FILTER, 4); }      \
  KA_BENCH("resample/" NAME "/ssse3", Bench_##FILTER##_##SW##_##DW##_ssse3) { ScaleFrame(run, SW, SH, DW, DH, FILTER, 0); }

KA_RESAMPLE_BENCH("yv12_1920x1080_to_1280x720_lanczos3", 1920, 1080, 1280, 720, 2)
KA_RESAMPLE_BENCH("yv12_1920x1080_to_1280x720_mitchell", 1920, 1080, 1280, 720, 1)
KA_RESAMPLE_BENCH("yv12_720x576_to_1920x1080_lanczos3", 720, 576, 1920, 1080, 2)
KA_RESAMPLE_BENCH("yv12_720x576_to_1920x1080_mitchell", 720, 576, 1920, 1080, 1)
