/*
 * Feeds synthetic YV12 frames to an engine and lends it output buffers, timing one Kvproc_Receive
 * per input frame. The sink travels as the callbacks' user pointer, which is how an allocation
 * request gets back to OutputSink::Next. Both sides rotate through fixed buffers and track no
 * ownership, so releasing does nothing and each delivery is accepted. Frames and sink must outlive
 * the engine, which is destroyed before the timing function returns.
 */
#include "engine_driver.h"

namespace kabench {

Yv12Frames::Yv12Frames(int w, int h, int count)
    : width(w), height(h), memory(count, std::vector<uint8_t>(size_t(w) * h * 3 / 2, 0x50)) {
  // A gradient rather than a flat picture, so that no kernel sees only one value.
  for (std::vector<uint8_t>& m : memory)
    for (size_t i = 0; i < size_t(w) * h; ++i) m[i] = uint8_t(16 + (i % w) * 219 / w);
}

BufferDescriptor Yv12Frames::Descriptor(int index, int64_t start) {
  std::vector<uint8_t>& m = memory[index % memory.size()];
  BufferDescriptor d = {};
  d.sample = m.data();
  d.plane0 = m.data();
  // plane2 comes first in memory and plane1 a quarter of the luma size later: offsets 2073600 and
  // 2592000 for 1920x1080.
  d.plane2 = m.data() + width * height;
  d.plane1 = d.plane2 + width * height / 4;
  d.lumaPitch = width;
  d.chromaPitch = width / 2;
  d.flags = BUFFER_FIELD_MODE_VALID | BUFFER_START_VALID | BUFFER_DURATION_VALID;
  d.fieldMode = fieldMode;
  d.startTime = start;
  d.duration = duration;
  return d;
}

namespace {

bool Is32Bit(int code) { return code == PIXEL_RGB32 || code == PIXEL_ARGB32; }

}  // namespace

OutputSink::OutputSink(int w, int h, int code, int count)
    : width(w), height(h), pixelCode(code),
      buffers(count, std::vector<uint8_t>(Is32Bit(code) ? size_t(w) * h * 4 : size_t(w) * h * 3 / 2)) {}

// A buffer comes round again after buffers.size() calls, with no check on who still uses it.
// plane2 is left as the caller had it.
void OutputSink::Next(BufferDescriptor* d) {
  std::vector<uint8_t>& b = buffers[next++ % buffers.size()];
  d->sample = b.data();
  d->plane0 = b.data();
  if (Is32Bit(pixelCode)) {
    d->plane1 = nullptr;
    d->lumaPitch = 4 * width;
    d->chromaPitch = 0;
    return;
  }
  // NV12 keeps both chroma components interleaved in one plane, so its lines are as long as the
  // luma's.
  d->plane1 = b.data() + width * height;
  d->lumaPitch = d->chromaPitch = width;
}

namespace {

void Release(void*, void*) {}
bool Deliver(void*, void*, int) { return true; }
bool Alloc(void* user, BufferDescriptor* d) {
  static_cast<OutputSink*>(user)->Next(d);
  return true;
}
void Marker(void*, void*, const int64_t*) {}

}  // namespace

// The sink must stay at this address for as long as an engine holds these callbacks.
EngineCallbacks OutputSink::Callbacks() { return {Release, Deliver, Alloc, Marker, this}; }

// Adds to *refused without clearing it, so a caller can total several rounds; it must set the
// count to zero first.
double EngineSecondsPerFrame(Yv12Frames& frames, OutputSink& sink, const ProcessingConfig* config,
                             bool stretch, Run& run, int* refused) {
  const EngineCallbacks cb = sink.Callbacks();
  const EngineOptions options = {-1, -1, 0, 0};
  KvprocEngine* engine = Kvproc_Create(&cb, &options);
  if (!engine) {
    run.Fail("Kvproc_Create failed");
    return 0;
  }
  VideoFormat in = {};
  in.width = frames.width;
  in.height = frames.height;
  in.pixelCode = PIXEL_YV12;
  in.parX = in.parY = 1;
  in.fieldOrder = frames.fieldMode;
  VideoFormat out = in;
  out.fieldOrder = FIELD_PROGRESSIVE;
  out.width = sink.width;
  out.height = sink.height;
  out.pixelCode = sink.pixelCode;
  if (stretch) out.parX = out.parY = 0;
  const int32_t outputSet = Kvproc_SetOutput(engine, &out, config);
  // The input format is tried only once the output is accepted, so the code reported is that of
  // the first refusal.
  const int32_t inputSet = outputSet ? outputSet : Kvproc_SetInputFormat(engine, &in);
  if (outputSet || inputSet) {
    run.Fail("the engine refused the formats (" + std::to_string(outputSet ? outputSet : inputSet) +
             ")");
    Kvproc_Destroy(engine);
    return 0;
  }
  int64_t start = 0;
  int next = 0;
  run.Measure([&] {
    // Stamps keep rising across warm-up and batches. The first is one duration, not 0: 900900,
    // then 1801800 with the default.
    const BufferDescriptor d = frames.Descriptor(next++, start += frames.duration);
    if (Kvproc_Receive(engine, &d) != 0) ++*refused;
  });
  // Comes after the last batch, so flushing and teardown stay out of the figure.
  Kvproc_EndFlush(engine);
  Kvproc_Destroy(engine);
  return run.seconds_per_iteration();
}

}  // namespace kabench
