// 2x super resolution of 960x540 YV12 frames to 1920x1080: the library with
// its portable kernel table and with the SIMD kernels the processor allows,
// one add and one upscale per iteration over a panning sequence; the move of
// its 1920x1080 picture half a pixel into place that the final scaling pass
// adds, on one thread, with each kernel that could do it; and the whole
// threaded engine with resizemethod superresolution to 1080p NV12.
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench.h"
#include "engine/scale/scale_kernels.h"
#include "engine_driver.h"
#include "platform/cpu/cpu_probe.h"
#include "resample/resampler.h"
#include "superres/superres_context.h"

namespace {

constexpr int kW = 960, kH = 540, kFrames = 8;

// Textured frames panned by a pixel and a half across and half a line down
// per frame, as camera pans give the neighbours sub-pixel offsets.
std::vector<std::vector<uint8_t>> PanFrames() {
  static std::vector<std::vector<uint8_t>> made;
  if (!made.empty()) return made;
  std::vector<std::vector<uint8_t>> frames(kFrames);
  for (int n = 0; n < kFrames; ++n) {
    std::vector<uint8_t>& f = frames[n];
    f.resize(size_t(kW) * kH * 3 / 2);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const double u = x + 1.5 * n, v = y + 0.5 * n;
        f[size_t(y) * kW + x] =
            uint8_t(128 + 60 * std::sin(u * 0.21) * std::cos(v * 0.17) + 30 * std::sin((u + v) * 0.9));
      }
    for (size_t i = size_t(kW) * kH; i < f.size(); ++i) f[i] = uint8_t(128 + (i % 37));
  }
  made = frames;
  return made;
}

void UpscaleCase(kabench::Run& run, bool simd) {
  const std::vector<std::vector<uint8_t>> frames = PanFrames();
  SuperRes2xContext* c =
      SuperRes2x_CreateWithFeatures(kW, kH, 4, simd ? kaplat::ReadCpuid().edx1 : 0);
  if (!c) {
    std::printf("no context\n");
    return;
  }
  std::vector<uint8_t> out(size_t(4) * kW * kH * 3 / 2);
  uint8_t* o[3] = {out.data(), out.data() + 4 * kW * kH, out.data() + 5 * kW * kH};
  int next = 0;
  auto add = [&] {
    const std::vector<uint8_t>& f = frames[next++ % kFrames];
    const uint8_t* p[3] = {f.data(), f.data() + kW * kH, f.data() + kW * kH + kW * kH / 4};
    SuperRes2x_AddFrame(c, p, kW, nullptr, 0);
  };
  // The ring runs two frames ahead of the upscale, as in the engine.
  add();
  add();
  run.Measure([&] {
    add();
    SuperRes2x_Upscale(c, o, nullptr, 2 * kW);
    kabench::DoNotOptimize(out.data());
  });
  SuperRes2x_Destroy(c);
  std::printf("%.2f ms per upscale\n", run.seconds_per_iteration() * 1e3);
}

// The final pass's resampler for a doubled picture kept at its size, as the
// stage builds it, over one frame.
void MoveCase(kabench::Run& run, int kernel) {
  const int w = 2 * kW, h = 2 * kH;
  ScaleKernelPair pair;
  ScaleKernel_Setup(&pair, kernel, kernel, h, h);
  ScaleKernel_MoveCentre(&pair, -0.5, w, w, h, h);
  const ResamplerFilterDesc filter = {ScaleKernel_Eval, ScaleKernel_EvalShaped, &pair,
                                      pair.horizontalSupport, pair.verticalSupport};
  const ResamplerGeometry g = {w, uint32_t(w), uint32_t(h)};
  ResamplerHandle* r = nullptr;
  if (Resampler_Create(&r, kResamplerFormatPlanar420, &g, &g, kResamplerFilterCustom,
                       kResamplerFilterUnchanged, &filter) != kResamplerOk) {
    run.Fail("no resampler");
    return;
  }
  std::vector<uint8_t> in(size_t(w) * h * 3 / 2, 100), out(in.size());
  const uint8_t* from[3] = {in.data(), in.data() + w * h, in.data() + w * h * 5 / 4};
  uint8_t* to[3] = {out.data(), out.data() + w * h, out.data() + w * h * 5 / 4};
  run.Measure([&] {
    Resampler_Process(r, from, to, 0);
    kabench::DoNotOptimize(out.data());
  });
  Resampler_Destroy(r);
  std::printf("%.2f ms per 1920x1080 frame\n", run.seconds_per_iteration() * 1e3);
}

}  // namespace

KA_BENCH("superres/move_1080_lanczos3", MoveLanczos3) { MoveCase(run, 3); }
KA_BENCH("superres/move_1080_spline36", MoveSpline36) { MoveCase(run, 4); }
KA_BENCH("superres/move_1080_bicubic", MoveBicubic) { MoveCase(run, 2); }
KA_BENCH("superres/move_1080_bilinear", MoveBilinear) { MoveCase(run, 1); }

KA_BENCH("superres/upscale_960x540_portable", SuperResPortable) { UpscaleCase(run, false); }
KA_BENCH("superres/upscale_960x540_simd", SuperResSimd) { UpscaleCase(run, true); }

KA_BENCH("engine/superres_540_to_1080_nv12", EngineSuperRes) {
  kabench::Yv12Frames frames(kW, kH, kFrames);
  frames.memory = PanFrames();  // a gradient would be all flat windows
  kabench::OutputSink sink(2 * kW, 2 * kH, PIXEL_NV12, kFrames);
  ProcessingConfig config = {};
  config.upscaleKernel = config.downscaleKernel = 1;
  config.superResolution = 1;
  int refused = 0;
  const double s = kabench::EngineSecondsPerFrame(frames, sink, &config, true, run, &refused);
  if (refused) std::printf("engine refused %d frames: the figures below are void\n", refused);
  std::printf("engine %.1f fps\n", 1 / s);
}
