// The output stage's conversion of 1920x1080 YV12 into RGB32 samples: in one
// call (an unthreaded engine's stage) and in bands of lines (a threaded
// engine's), the same for its bars, and the threaded engine as a whole, same size and with bars
// beside a 1440x1080 picture. Eight input and eight output frames, more than
// the caches hold. Beside them, what one hand-off to the work pool costs.
#include <cstdio>
#include <string>

#include "bench.h"
#include "engine/output_stage.h"
#include "platform/sync/work_pool.h"
#include "engine_driver.h"

namespace {

constexpr int kW = 1920, kH = 1080, kFrames = 8;

int32_t Discard(void*, FrameRecord*) { return 0; }

void StageConvert(kabench::Run& run, bool threaded) {
  kabench::Yv12Frames frames(kW, kH, kFrames);
  kabench::OutputSink sink(kW, kH, PIXEL_RGB32, kFrames);
  const EngineCallbacks cb = sink.Callbacks();
  const EngineOptions options = {-1, threaded ? -1 : 0, 0, 0};
  KvprocEngine* engine = Kvproc_Create(&cb, &options);
  OutStage* stage = engine ? static_cast<OutStage*>(OutStage_Create(engine, Discard, nullptr, 0)) : nullptr;
  if (!stage) {
    run.Fail("no engine or output stage");
    if (engine) Kvproc_Destroy(engine);
    return;
  }
  VideoFormat in = {};
  in.width = kW;
  in.height = kH;
  in.pixelCode = PIXEL_YV12;
  in.parX = in.parY = 1;
  VideoFormat out = in;
  out.pixelCode = PIXEL_RGB32;
  int next = 0, failed = 0;
  run.Measure([&] {
    const BufferDescriptor s = frames.Descriptor(next++, 0);
    BufferDescriptor d = {};
    sink.Next(&d);
    if (OutStage_Convert(stage, s, in, &d, out, 0) != 0) ++failed;
    kabench::DoNotOptimize(d.plane0);
  });
  std::printf("bands %d\n", stage->bands.count ? stage->bands.count : 1);
  OutStage_Destroy(stage);
  Kvproc_Destroy(engine);
  if (failed) run.Fail(std::to_string(failed) + " conversions failed");
}

// The bars beside a 1440x1080 picture in a 1920x1080 RGB32 sample.
void Bars(kabench::Run& run, bool banded) {
  kabench::OutputSink sink(kW, kH, PIXEL_RGB32, kFrames);
  ka::WorkPool* pool = banded ? ka::WorkPool_Create(ka::WorkPool_DefaultThreads()) : nullptr;
  const int32_t bands = pool ? ka::WorkPool_Threads(pool) : 1;
  VideoFormat out = {};
  out.width = kW;
  out.height = kH;
  out.pixelCode = PIXEL_RGB32;
  run.Measure([&] {
    BufferDescriptor d = {};
    sink.Next(&d);
    d.flags = BUFFER_RECT_VALID;
    d.rectX = (kW - 1440) / 2;
    d.rectWidth = 1440;
    d.rectHeight = kH;
    OutStage_FillBorder32(d, out, 0xFF102030u, pool, bands);
    kabench::DoNotOptimize(d.plane0);
  });
  std::printf("bands %d\n", bands);
  ka::WorkPool_Destroy(pool);
}

void Engine(kabench::Run& run, int inputWidth) {
  kabench::Yv12Frames frames(inputWidth, kH, kFrames);
  kabench::OutputSink sink(kW, kH, PIXEL_RGB32, kFrames);
  int refused = 0;
  kabench::EngineSecondsPerFrame(frames, sink, nullptr, false, run, &refused);
  if (refused) run.Fail("the engine refused " + std::to_string(refused) + " frames");
}

}  // namespace

KA_BENCH("engine/output_yv12_to_rgb32_1080p_one_call", OutputOneCall) { StageConvert(run, false); }
KA_BENCH("engine/output_yv12_to_rgb32_1080p_bands", OutputBands) { StageConvert(run, true); }
KA_BENCH("engine/output_bars_rgb32_1080p_one_call", BarsOneCall) { Bars(run, false); }
KA_BENCH("engine/output_bars_rgb32_1080p_bands", BarsBands) { Bars(run, true); }
KA_BENCH("engine/yv12_to_rgb32_1080p_threaded", EngineYv12ToRgb32) { Engine(run, kW); }
KA_BENCH("engine/yv12_to_rgb32_1440x1080_bars_threaded", EngineYv12ToRgb32Bars) { Engine(run, 1440); }

namespace {
void NoWork(void*, int32_t, int32_t) {}
}  // namespace

// One frame's hand-off to the work pool with no work in the parts: what
// banding costs beside the work it splits, while jobs come one after another.
KA_BENCH("engine/work_pool_handoff", WorkPoolHandoff) {
  ka::WorkPool* pool = ka::WorkPool_Create(ka::WorkPool_DefaultThreads());
  const int32_t bands = ka::WorkPool_Threads(pool);
  run.Measure([&] { ka::WorkPool_Run(pool, bands, NoWork, nullptr); });
  std::printf("bands %d\n", bands);
  ka::WorkPool_Destroy(pool);
}
