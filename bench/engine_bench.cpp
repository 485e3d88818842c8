// What the engine costs on top of the colour conversion it drives: 1920x1080
// YV12 frames to NV12 output through the threaded engine, against the same
// conversion in a plain loop, one frame per iteration. Eight input and eight
// output frames, more than the caches hold, as fresh frames from upstream are.
#include <cstdio>
#include <string>

#include "bench.h"
#include "color/kacolor.h"
#include "engine_driver.h"

namespace {

constexpr int kW = 1920, kH = 1080, kInputs = 8, kOutputs = 8;

double BareSecondsPerFrame(kabench::Yv12Frames& frames, kabench::OutputSink& sink) {
  KaColorContext* context = KaColor_Create(nullptr);
  kabench::Run run;
  int next = 0;
  run.Measure([&] {
    const BufferDescriptor s = frames.Descriptor(next++, 0);
    BufferDescriptor d = {};
    sink.Next(&d);
    ColorConvertRecord rec = {};
    rec.dstCode = PIXEL_NV12;
    rec.dstPlane[0] = d.plane0;
    rec.dstPlane[1] = d.plane1;
    rec.dstStride[0] = rec.dstStride[1] = rec.dstStride[2] = kW;
    rec.srcCode = PIXEL_YV12;
    rec.srcPlane[0] = s.plane0;
    rec.srcPlane[1] = s.plane1;
    rec.srcPlane[2] = s.plane2;
    rec.srcStride[0] = kW;
    rec.srcStride[1] = rec.srcStride[2] = kW / 2;
    rec.width = kW;
    rec.height = kH;
    KaColor_Convert(context, &rec);
    kabench::DoNotOptimize(d.plane0);
  });
  KaColor_Destroy(context);
  return run.seconds_per_iteration();
}

}  // namespace

// Both measured in turns, best of three each, so that load from elsewhere
// on the machine spoils neither side alone.
KA_BENCH("engine/yv12_to_nv12_1080p_threaded", EngineYv12ToNv12) {
  kabench::Yv12Frames frames(kW, kH, kInputs);
  kabench::OutputSink sink(kW, kH, PIXEL_NV12, kOutputs);
  int refused = 0;
  double engine = 1e30, bare = 1e30;
  for (int round = 0; round < 3; ++round) {
    const double b = BareSecondsPerFrame(frames, sink);
    kabench::Run r;
    const double e = kabench::EngineSecondsPerFrame(frames, sink, nullptr, false, r, &refused);
    if (b < bare) bare = b;
    if (e < engine) {
      engine = e;
      run = r;
    }
  }
  if (refused) run.Fail("the engine refused " + std::to_string(refused) + " frames");
  std::printf("engine %.1f fps, bare KaColor_Convert %.1f fps, engine / bare time %.3f\n",
              1 / engine, 1 / bare, engine / bare);
}
