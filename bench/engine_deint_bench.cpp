// "motioncompensated" deinterlacing at double rate through the threaded
// engine, as the filter runs it: interlaced YV12 frames at 25 per second in,
// progressive NV12 frames at 50 per second out, at the same size (and, as in
// the filter bench's job, stretched to 1280x720 by Lanczos-3). The time of
// one Kvproc_Receive is the time of one interlaced frame (two output
// frames); real time for 50 fields per second is 40 ms.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench.h"
#include "engine_driver.h"

namespace {

// Eight frames of a noise texture moving four pixels a frame, each field
// two pixels beside the other: every block has motion to search.
void MovingTexture(kabench::Yv12Frames& frames) {
  const int w = frames.width, h = frames.height;
  std::srand(1);
  std::vector<uint8_t> texture(size_t(w + 64) * h);
  for (uint8_t& v : texture) v = uint8_t(std::rand());
  for (size_t f = 0; f < frames.memory.size(); ++f) {
    std::vector<uint8_t>& m = frames.memory[f];
    const int shift = int(4 * f % 32);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        m[size_t(y) * w + x] = texture[size_t(y) * (w + 64) + x + shift + 2 * (y & 1)];
    for (size_t i = size_t(w) * h; i < m.size(); ++i) m[i] = uint8_t(128 + (i + f) % 7);
  }
}

// `ow` x `oh`: the output size (0: the input's).
void DoubleRate(kabench::Run& run, int w, int h, int ow = 0, int oh = 0) {
  kabench::Yv12Frames frames(w, h, 8);
  MovingTexture(frames);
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
