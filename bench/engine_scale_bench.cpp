// Whole-engine frame rates of two scaling jobs through the threaded engine:
// a standard-definition picture enlarged to 1080p with Lanczos-3, and 1080p
// reduced to 720p with Mitchell, both stretched to fill the output and ending
// in NV12. bench/engine_vs_ffmpeg.sh times Debian's ffmpeg doing the same jobs
// single-threaded just before and passes its rates in; each case then prints
// the engine's rate against ffmpeg's.
#include <cstdio>
#include <string>
#include <cstdlib>

#include "bench.h"
#include "engine_driver.h"

namespace {

constexpr int kInputs = 8, kOutputs = 8;
constexpr int kBilinear = 1, kMitchell = 2, kLanczos3 = 3;

void ScaleCase(kabench::Run& run, int inW, int inH, int outW, int outH, int kernel,
               const char* ffmpegFpsVariable) {
  kabench::Yv12Frames frames(inW, inH, kInputs);
  kabench::OutputSink sink(outW, outH, PIXEL_NV12, kOutputs);
  ProcessingConfig config = {};
  // Only the kernel for the direction of these jobs matters; the other stays
  // the cheapest so that a stray pass would show.
  config.upscaleKernel = outW > inW ? kernel : kBilinear;
  config.downscaleKernel = outW > inW ? kBilinear : kernel;
  int refused = 0;
  double engine = 1e30;
  for (int round = 0; round < 3; ++round) {
    kabench::Run r;
    const double e = kabench::EngineSecondsPerFrame(frames, sink, &config, true, r, &refused);
    if (e < engine) {
      engine = e;
      run = r;
    }
  }
  if (refused) run.Fail("the engine refused " + std::to_string(refused) + " frames");
  const char* ffmpeg = std::getenv(ffmpegFpsVariable);
  const double ffmpegFps = ffmpeg ? std::atof(ffmpeg) : 0;
  if (ffmpegFps > 0) {
    std::printf("engine %.1f fps, ffmpeg single-threaded %.1f fps, engine / ffmpeg rate %.3f\n",
                1 / engine, ffmpegFps, 1 / engine / ffmpegFps);
  } else {
    std::printf("engine %.1f fps (no ffmpeg figure: run bench/engine_vs_ffmpeg.sh)\n", 1 / engine);
  }
}

}  // namespace

KA_BENCH("engine/scale_576_to_1080_lanczos3_nv12", EngineScaleUp) {
  ScaleCase(run, 720, 576, 1920, 1080, kLanczos3, "KA_FFMPEG_FPS_UP");
}

KA_BENCH("engine/scale_1080_to_720_mitchell_nv12", EngineScaleDown) {
  ScaleCase(run, 1920, 1080, 1280, 720, kMitchell, "KA_FFMPEG_FPS_DOWN");
}

// The same two geometries with the other kernel, so that bicubic and
// Lanczos-3 compare on equal work.
KA_BENCH("engine/scale_576_to_1080_mitchell_nv12", EngineScaleUpMitchell) {
  ScaleCase(run, 720, 576, 1920, 1080, kMitchell, "KA_FFMPEG_FPS_UP_BICUBIC");
}

KA_BENCH("engine/scale_1080_to_720_lanczos3_nv12", EngineScaleDownLanczos) {
  ScaleCase(run, 1920, 1080, 1280, 720, kLanczos3, "KA_FFMPEG_FPS_DOWN_LANCZOS");
}
