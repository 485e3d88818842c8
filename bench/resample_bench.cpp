// Resampler: one YV12 frame per iteration, per kernel family (create flags
// 3 portable, 2 MMX, 20 SSE2, 16 SSSE3, 0 AVX2), for Lanczos-3 and Mitchell.
#include "bench.h"
#include "resample_frames.h"

namespace {

// Runs one resampler configuration over a synthetic frame. ResampleFrames supplies the planes and
// both geometries, Resampler_Create builds a handle for the given filter and kernel flags, and
// Measure times the frames and then destroys the handle, so it must not be used afterwards. A
// nonzero create result fails the case before anything is timed.
void ScaleFrame(kabench::Run& run, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh, int filter, uint32_t flags) {
  kabench::ResampleFrames frames(sw, sh, dw, dh);
  const ResamplerGeometry sg = frames.from(), dg = frames.to();
  ResamplerHandle* h = nullptr;
  if (Resampler_Create(&h, kResamplerFormatPlanar420, &sg, &dg, filter, flags, nullptr) != 0) {
    run.Fail("Resampler_Create refused the case");
    return;
  }
  frames.Measure(run, h);
}

}  // namespace

#define KA_RESAMPLE_BENCH(NAME, SW, SH, DW, DH, FILTER)                                                  \
  KA_BENCH("resample/" NAME "/portable", Bench_##FILTER##_##SW##_##DW##_##DH##_portable) { ScaleFrame(run, SW, SH, DW, DH, FILTER, 3); } \
  KA_BENCH("resample/" NAME "/mmx", Bench_##FILTER##_##SW##_##DW##_##DH##_mmx) { ScaleFrame(run, SW, SH, DW, DH, FILTER, 2); }        \
  KA_BENCH("resample/" NAME "/sse2", Bench_##FILTER##_##SW##_##DW##_##DH##_sse2) { ScaleFrame(run, SW, SH, DW, DH, FILTER, 20); }     \
  KA_BENCH("resample/" NAME "/ssse3", Bench_##FILTER##_##SW##_##DW##_##DH##_ssse3) { ScaleFrame(run, SW, SH, DW, DH, FILTER, 16); } \
  KA_BENCH("resample/" NAME "/avx2", Bench_##FILTER##_##SW##_##DW##_##DH##_avx2) { ScaleFrame(run, SW, SH, DW, DH, FILTER, 0); }

KA_RESAMPLE_BENCH("yv12_1920x1080_to_1280x720_lanczos3", 1920, 1080, 1280, 720, 2)
KA_RESAMPLE_BENCH("yv12_1920x1080_to_1280x720_mitchell", 1920, 1080, 1280, 720, 1)
KA_RESAMPLE_BENCH("yv12_720x576_to_1920x1080_lanczos3", 720, 576, 1920, 1080, 2)
KA_RESAMPLE_BENCH("yv12_720x576_to_1920x1080_mitchell", 720, 576, 1920, 1080, 1)
// The horizontal pass alone, where the up-scaling jobs spend most of their
// time: the ssse3 and avx2 cases compare the two families of its kernels.
KA_RESAMPLE_BENCH("yv12_720x576_to_1920x576_lanczos3", 720, 576, 1920, 576, 2)
KA_RESAMPLE_BENCH("yv12_720x576_to_1920x576_mitchell", 720, 576, 1920, 576, 1)
