// "motioncompensated" deinterlacing at double rate through the threaded
// engine, as the filter runs it: interlaced YV12 frames at 25 per second in,
// progressive NV12 frames at 50 per second out, at the same size (and, as in
// the filter bench's job, stretched to 1280x720 by Lanczos-3). The time of
// one Kvproc_Receive is the time of one interlaced frame (two output
// frames); real time for 50 fields per second is 40 ms.
#include <cstdio>
#include <string>

#include "bench.h"
#include "engine_driver.h"
#include "kmad_frames.h"

namespace {

// `ow` x `oh`: the output size (0: the input's).
void DoubleRate(kabench::Run& run, int w, int h, int ow = 0, int oh = 0) {
  kabench::Yv12Frames frames(w, h, 8);
  frames.memory = kabench::MovingNoiseFrames(w, h, 8);
  frames.fieldMode = FIELD_TOP_FIRST;
  frames.duration = 1080000;  // 25 frames per second
  kabench::OutputSink sink(ow ? ow : w, oh ? oh : h, PIXEL_NV12, 8);
  ProcessingConfig config = {};
  config.frameRateNum = 50;
  config.frameRateDen = 1;
  config.deintMethod = 5;
  config.upscaleKernel = config.downscaleKernel = 3;
  int refused = 0;
  const double seconds = kabench::EngineSecondsPerFrame(frames, sink, &config, ow != 0, run, &refused);
  if (refused) run.Fail("the engine refused " + std::to_string(refused) + " frames");
  std::printf("%dx%d interlaced: %.2f ms per frame, %.1f fields per second\n", w, h, seconds * 1e3,
              2 / seconds);
}

}  // namespace

KA_BENCH("engine/kmad_double_rate_720x576i", EngineKmad576) { DoubleRate(run, 720, 576); }
KA_BENCH("engine/kmad_double_rate_1920x1080i", EngineKmad1080) { DoubleRate(run, 1920, 1080); }
KA_BENCH("engine/kmad_double_rate_720x576i_to_1280x720", EngineKmad576To720) { DoubleRate(run, 720, 576, 1280, 720); }
