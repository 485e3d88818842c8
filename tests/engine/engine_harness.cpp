/*
 * Builds pictures in memory and answers the engine's callbacks in the filter's place. Each sample
 * lives in its own heap record, and the descriptor's sample field carries that record's address,
 * which the release and deliver callbacks cast back to find their counters. Callbacks may come
 * from worker threads, so outputs, delivery order and markers are written under one mutex. The
 * input list has no lock: add samples from the test's thread only.
 */
#include "engine_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace enginetest {

namespace {

int32_t BytesPerPixel(int32_t code) {
  switch (code) {
    case PIXEL_RGB32: case PIXEL_ARGB32: return 4;
    case PIXEL_RGB24: return 3;
    case PIXEL_YUY2: case PIXEL_UYVY: case PIXEL_HDYC: case PIXEL_RGB565: case PIXEL_RGB555: return 2;
    default: return 1;
  }
}

bool Planar(int32_t code) {
  return code == PIXEL_YV12 || code == PIXEL_IYUV || code == PIXEL_I420;
}

}  // namespace

uint8_t* TestPicture::Row(int plane, int y) const {
  uint8_t* base = plane == 0 ? desc.plane0 : plane == 1 ? desc.plane1 : desc.plane2;
  return base + ptrdiff_t(plane == 0 ? desc.lumaPitch : desc.chromaPitch) * y;
}

TestPicture MakePicture(int32_t code, int32_t width, int32_t height, uint8_t fill,
                        int32_t padding) {
  TestPicture p;
  p.width = width;
  p.height = height;
  p.pixelCode = code;
  const int32_t pitch = width * BytesPerPixel(code) + padding;
  // 4:2:0 chroma of ceil(width / 2) x ceil(height / 2) samples, as odd
  // sizes have it.
  const int32_t chromaPitch = Planar(code) ? (pitch + 1) / 2 : (pitch + 1) & ~1;
  const int32_t chromaLines = (height + 1) / 2;
  size_t luma = size_t(pitch) * height, chroma = 0;
  if (Planar(code)) chroma = size_t(chromaPitch) * chromaLines;
  if (code == PIXEL_NV12) chroma = size_t(chromaPitch) * chromaLines;
  // A 65x49 YV12 picture takes 65 * 49 = 3185 luma bytes and 33 * 25 = 825 per chroma plane, so
  // 3185 + 1650 + 64 = 4899. NV12 has a single chroma plane and leaves the second share unused.
  p.memory.assign(luma + 2 * chroma + 64, fill);
  uint8_t* base = p.memory.data();
  p.desc.plane0 = base;
  p.desc.lumaPitch = pitch;
  if (Planar(code)) {
    // Cb lies before Cr even for YV12, while the pool puts plane2 first, so readers must follow
    // the plane pointers and not assume an order.
    p.desc.plane1 = base + luma;
    p.desc.plane2 = base + luma + chroma;
    p.desc.chromaPitch = chromaPitch;
  } else if (code == PIXEL_NV12) {
    p.desc.plane1 = base + luma;
    p.desc.chromaPitch = chromaPitch;
  }
  return p;
}

// Needs a planar or NV12 picture, since other codes leave plane1 null. Chroma sizes round down
// here, so the last chroma column or row of an odd size keeps its fill.
void PaintYv12(TestPicture* p, uint8_t seed) {
  for (int y = 0; y < p->height; ++y)
    for (int x = 0; x < p->width; ++x) p->Row(0, y)[x] = uint8_t(x + 3 * y + seed);
  if (p->pixelCode == PIXEL_NV12) {
    for (int y = 0; y < p->height / 2; ++y)
      for (int x = 0; x < p->width / 2; ++x) {
        p->Row(1, y)[2 * x] = uint8_t(64 + seed);
        p->Row(1, y)[2 * x + 1] = uint8_t(192 - seed);
      }
    return;
  }
  for (int y = 0; y < p->height / 2; ++y) {
    std::memset(p->Row(1, y), 64 + seed, p->width / 2);
    std::memset(p->Row(2, y), 192 - seed, p->width / 2);
  }
}

VideoFormat Format(int32_t code, int32_t width, int32_t height, int32_t fieldOrder,
                   int32_t rotation) {
  VideoFormat f = {};
  f.width = width;
  f.height = height;
  f.pixelCode = code;
  f.fieldOrder = fieldOrder;
  f.rotation = rotation;
  f.parX = f.parY = 1;
  return f;
}

// The event is manual-reset and starts signalled: deliveries pass freely until CloseGate, and one
// OpenGate releases every waiter.
FakeFilter::FakeFilter(const VideoFormat& output)
    : output_(output), gate_(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

FakeFilter::~FakeFilter() { CloseHandle(gate_); }

EngineCallbacks FakeFilter::Callbacks() {
  EngineCallbacks cb;
  cb.releaseInput = ReleaseInput;
  cb.deliverOutput = DeliverOutput;
  cb.allocOutput = AllocOutput;
  cb.markerDone = MarkerDone;
  // The callbacks get back a bare pointer to this object, so the filter must outlive the engine;
  // fixtures declare it first for that reason.
  cb.user = this;
  return cb;
}

const BufferDescriptor* FakeFilter::NewInput(const VideoFormat& format, int64_t start,
                                             int64_t duration, uint8_t seed, int32_t fieldMode) {
  TestPicture picture = MakePicture(format.pixelCode, format.width, format.height);
  PaintYv12(&picture, seed);
  return NewInput(std::move(picture), start, duration, fieldMode);
}

const BufferDescriptor* FakeFilter::NewInput(TestPicture picture, int64_t start,
                                             int64_t duration, int32_t fieldMode) {
  auto input = std::make_unique<Input>();
  input->picture = std::move(picture);  // the planes stay where they are
  BufferDescriptor& d = input->picture.desc;
  d.sample = input.get();
  d.flags = BUFFER_FIELD_MODE_VALID | BUFFER_START_VALID | BUFFER_DURATION_VALID;
  d.fieldMode = fieldMode;
  d.startTime = start;
  d.duration = duration;
  inputs_.push_back(std::move(input));
  // The descriptor sits inside the heap record, so it stays valid while inputs_ grows and until
  // the filter is destroyed.
  return &inputs_.back()->picture.desc;
}

void FakeFilter::ExpectEveryInputReleasedOnce() const {
  for (size_t i = 0; i < inputs_.size(); ++i)
    EXPECT_EQ(1, inputs_[i]->releases.load()) << "input " << i;
}

void FakeFilter::ExpectEveryOutputReturnedOnce() const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& o : outputs_) EXPECT_EQ(1, o->deliveries) << "output " << o->id;
}

std::vector<Output*> FakeFilter::Delivered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Output*> shown;
  // A delivery that was refused still counts here, because DeliverOutput records it before it
  // answers; only dropped samples are left out.
  for (Output* o : deliveryOrder_)
    if (!o->dropped) shown.push_back(o);
  return shown;
}

void FakeFilter::ReleaseInput(void*, void* sample) {
  static_cast<Input*>(sample)->releases.fetch_add(1);
}

bool FakeFilter::DeliverOutput(void* user, void* sample, int dropped) {
  FakeFilter* self = static_cast<FakeFilter*>(user);
  // Wait before locking: with the mutex held, a closed gate would also block AllocOutput and any
  // test calling Delivered() or markers().
  WaitForSingleObject(self->gate_, INFINITE);
  std::lock_guard<std::mutex> lock(self->mutex_);
  Output* o = static_cast<Output*>(sample);
  o->deliveries++;
  o->dropped = dropped;
  self->deliveryOrder_.push_back(o);
  // A dropped sample is accepted even while refuseDeliver is set.
  return dropped || !self->refuseDeliver.load();
}

bool FakeFilter::AllocOutput(void* user, BufferDescriptor* desc) {
  FakeFilter* self = static_cast<FakeFilter*>(user);
  self->allocCalls_.fetch_add(1);
  if (self->refuseAlloc.load()) return false;
  auto o = std::make_unique<Output>();
  // Copy the template before the fields below overwrite it, so tests see what the engine stamped.
  o->stamped = *desc;
  o->picture = MakePicture(self->output_.pixelCode, self->output_.width, self->output_.height, 0xEE);
  BufferDescriptor& d = *desc;
  d.sample = o.get();
  if (!self->noPlanes.load()) {
    d.plane0 = o->picture.desc.plane0;
    d.plane1 = o->picture.desc.plane1;
    d.plane2 = o->picture.desc.plane2;
    d.lumaPitch = o->picture.desc.lumaPitch;
    d.chromaPitch = o->picture.desc.chromaPitch;
  }
  std::lock_guard<std::mutex> lock(self->mutex_);
  o->id = int(self->outputs_.size());
  // Moving the unique_ptr leaves the Output at its address, so the sample pointer already handed
  // out stays valid.
  self->outputs_.push_back(std::move(o));
  return true;
}

void FakeFilter::MarkerDone(void* user, void* data, const int64_t* time) {
  FakeFilter* self = static_cast<FakeFilter*>(user);
  std::lock_guard<std::mutex> lock(self->mutex_);
  // deliveredBefore counts dropped outputs too, and a null time is stored as hasTime false with
  // time 0.
  self->markers_.push_back({data, time != nullptr, time ? *time : 0,
                            int(self->deliveryOrder_.size())});
}

// These become parts of gtest test names, so they must be distinct and use only letters, digits
// and underscores.
const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::kUnthreaded: return "Unthreaded";
    case Mode::kThreaded: return "Threaded";
    case Mode::kSyncHead: return "SyncHead";
  }
  return "?";
}

EngineOptions OptionsFor(Mode mode, int32_t stageFlags) {
  // kSyncHead differs from kThreaded only in the third field; the second is 0 for kUnthreaded
  // alone.
  EngineOptions o = {-1, mode == Mode::kUnthreaded ? 0 : -1, mode == Mode::kSyncHead ? 1 : 0,
                     stageFlags};
  return o;
}

EngineHandle::EngineHandle(FakeFilter& filter, Mode mode, int32_t stageFlags) {
  const EngineCallbacks cb = filter.Callbacks();
  const EngineOptions options = OptionsFor(mode, stageFlags);
  // The engine stays null if creation fails, so tests that need it must check. Both structs are
  // locals, and their addresses end with this constructor.
  engine = Kvproc_Create(&cb, &options);
}

}  // namespace enginetest
