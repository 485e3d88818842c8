// What the engine costs on top of the colour conversion it drives: 1920x1080
// YV12 frames to NV12 output through the threaded engine, against the same
// conversion in a plain loop, one frame per iteration. Eight input and eight
// output frames, more than the caches hold, as fresh frames from upstream are.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench.h"
#include "color/kacolor.h"
#include "engine/kvproc.h"

namespace {

constexpr int kW = 1920, kH = 1080, kInputs = 8, kOutputs = 8;

struct Yv12Frame {
  std::vector<uint8_t> memory = std::vector<uint8_t>(size_t(kW) * kH * 3 / 2, 0x50);
  BufferDescriptor Descriptor(int64_t start) {
    BufferDescriptor d = {};
    d.sample = this;
    d.plane0 = memory.data();
    d.plane2 = memory.data() + kW * kH;
    d.plane1 = d.plane2 + kW * kH / 4;
    d.lumaPitch = kW;
    d.chromaPitch = kW / 2;
    d.flags = BUFFER_FIELD_MODE_VALID | BUFFER_START_VALID | BUFFER_DURATION_VALID;
    d.startTime = start;
    d.duration = 900900;
    return d;
  }
};

// The filter's side: output buffers handed out in turn.
struct Sink {
  std::vector<std::vector<uint8_t>> buffers;
  int next = 0;
  Sink() : buffers(kOutputs, std::vector<uint8_t>(size_t(kW) * kH * 3 / 2)) {}
  static void Release(void*, void*) {}
  static bool Deliver(void*, void*, int) { return true; }
  static bool Alloc(void* user, BufferDescriptor* d) {
    Sink* s = static_cast<Sink*>(user);
    std::vector<uint8_t>& b = s->buffers[s->next++ % kOutputs];
    d->sample = b.data();
    d->plane0 = b.data();
    d->plane1 = b.data() + kW * kH;
    d->lumaPitch = d->chromaPitch = kW;
    return true;
  }
  static void Marker(void*, void*, const int64_t*) {}
};

double BareSecondsPerFrame(std::vector<Yv12Frame>& frames, Sink& sink) {
  KaColorContext* context = KaColor_Create(nullptr);
  kabench::Run run;
  int next = 0;
  run.Measure([&] {
    {
      const BufferDescriptor s = frames[next++ % frames.size()].Descriptor(0);
      BufferDescriptor d = {};
      Sink::Alloc(&sink, &d);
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
    }
  });
  KaColor_Destroy(context);
  return run.seconds_per_iteration();
}

// Frames through a threaded engine.
double EngineSecondsPerFrame(std::vector<Yv12Frame>& frames, Sink& sink, kabench::Run& run,
                             int* refused) {
  const EngineCallbacks cb = {Sink::Release, Sink::Deliver, Sink::Alloc, Sink::Marker, &sink};
  const EngineOptions options = {-1, -1, 0, 0};
  KvprocEngine* engine = Kvproc_Create(&cb, &options);
  VideoFormat in = {};
  in.width = kW;
  in.height = kH;
  in.pixelCode = PIXEL_YV12;
  in.parX = in.parY = 1;
  VideoFormat out = in;
  out.pixelCode = PIXEL_NV12;
  Kvproc_SetOutput(engine, &out, nullptr);
  Kvproc_SetInputFormat(engine, &in);
  int64_t start = 0;
  int next = 0;
  // The chain stays full between iterations: each Receive waits only while
  // the stages still work on earlier frames, so its time is the throughput.
  run.Measure([&] {
    const BufferDescriptor d = frames[next++ % frames.size()].Descriptor(start += 900900);
    if (Kvproc_Receive(engine, &d) != 0) ++*refused;
  });
  Kvproc_EndFlush(engine);
  Kvproc_Destroy(engine);
  return run.seconds_per_iteration();
}

}  // namespace

// Both measured in turns, best of three each, so that load from elsewhere
// on the machine spoils neither side alone.
KA_BENCH("engine/yv12_to_nv12_1080p_threaded", EngineYv12ToNv12) {
  std::vector<Yv12Frame> frames(kInputs);
  Sink sink;
  int refused = 0;
  double engine = 1e30, bare = 1e30;
  for (int round = 0; round < 3; ++round) {
    const double b = BareSecondsPerFrame(frames, sink);
    kabench::Run r;
    const double e = EngineSecondsPerFrame(frames, sink, r, &refused);
    if (b < bare) bare = b;
    if (e < engine) {
      engine = e;
      run = r;
    }
  }
  if (refused) std::printf("engine refused %d frames: the figures below are void\n", refused);
  std::printf("engine %.1f fps, bare KaColor_Convert %.1f fps, engine / bare time %.3f\n",
              1 / engine, 1 / bare, engine / bare);
}
