// The scaling stages' kernel pairs (bicubic = Mitchell, Lanczos-3) through the
// resampler on one thread, whole frames and each pass alone, on the
// geometries of the filter's jobs: bicubic has fewer taps and should never be
// the slower of the two on the same geometry.
#include <cstdio>

#include "bench.h"
#include "resample_frames.h"
#include "engine/scale/scale_kernels.h"
#include "resample/plane_scaler.h"
#include "resample/resampler.h"

namespace {

void ScalePair(kabench::Run& run, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh, int code) {
  kabench::ResampleFrames frames(sw, sh, dw, dh);
  ScaleKernelPair pair;
  ScaleKernel_Setup(&pair, code, code, sh, dh);
  const ResamplerFilterDesc filter = {ScaleKernel_Eval, ScaleKernel_EvalShaped, &pair, pair.horizontalSupport,
                                      pair.verticalSupport};
  const ResamplerGeometry sg = frames.from(), dg = frames.to();
  ResamplerHandle* h = nullptr;
  if (Resampler_Create(&h, kResamplerFormatPlanar420, &sg, &dg, kResamplerFilterCustom, 0, &filter) != 0) return;
  std::printf("  luma taps %d x %d\n", h->luma->taps_x, h->luma->taps_y);
  frames.Measure(run, h);
}

}  // namespace

#define KA_SCALE_PAIR_BENCH(NAME, SW, SH, DW, DH)                                                                  \
  KA_BENCH("scale/" NAME "/bicubic", BenchPair_##SW##_##SH##_##DW##_##DH##_bicubic) { ScalePair(run, SW, SH, DW, DH, 2); } \
  KA_BENCH("scale/" NAME "/lanczos3", BenchPair_##SW##_##SH##_##DW##_##DH##_lanczos3) { ScalePair(run, SW, SH, DW, DH, 3); } \
  KA_BENCH("scale/" NAME "_v/bicubic", BenchPair_##SW##_##SH##_##DW##_##DH##_bicubic_v) { ScalePair(run, SW, SH, SW, DH, 2); } \
  KA_BENCH("scale/" NAME "_v/lanczos3", BenchPair_##SW##_##SH##_##DW##_##DH##_lanczos3_v) { ScalePair(run, SW, SH, SW, DH, 3); } \
  KA_BENCH("scale/" NAME "_h/bicubic", BenchPair_##SW##_##SH##_##DW##_##DH##_bicubic_h) { ScalePair(run, SW, SH, DW, SH, 2); } \
  KA_BENCH("scale/" NAME "_h/lanczos3", BenchPair_##SW##_##SH##_##DW##_##DH##_lanczos3_h) { ScalePair(run, SW, SH, DW, SH, 3); }

KA_SCALE_PAIR_BENCH("720x576_to_1920x1080", 720, 576, 1920, 1080)
KA_SCALE_PAIR_BENCH("768x576_to_1920x1080", 768, 576, 1920, 1080)
KA_SCALE_PAIR_BENCH("720x528_to_1920x1080", 720, 528, 1920, 1080)
KA_SCALE_PAIR_BENCH("768x576_to_1280x720", 768, 576, 1280, 720)
KA_SCALE_PAIR_BENCH("1920x1080_to_1280x720", 1920, 1080, 1280, 720)
