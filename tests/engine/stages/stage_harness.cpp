/*
 * Builds the frames a stage is fed and records what it hands on, so that a test can run one stage
 * without the rest of the chain. Frames come from the engine's own records, stamped with a tag
 * that travels in the sample pointer and is read back when the stage delivers. The capture copies
 * a frame's data before it gives up the reference, so results stay readable after the record is
 * free again. Reference counts in the engine's record table then show whether each frame was
 * released exactly once.
 */
#include "stage_harness.h"

#include <cstring>

#include "engine/base/frame_record.h"
#include "engine/kvproc.h"

namespace stagetest {

namespace {

const EngineCallbacks kNoCallbacks = {};
// Gives timing-only frames a plane pointer that is not null. It is a single byte, so a stage that
// read a picture through it would run out of bounds.
uint8_t g_placeholderPicture;

// Flags are replaced, not merged, so a stamp with flags 0 yields a frame without valid times. The
// plane pointers are left alone.
void Stamp(FrameRecord* frame, const FrameStamp& stamp) {
  frame->desc.sample = reinterpret_cast<void*>(static_cast<intptr_t>(stamp.tag));
  frame->desc.startTime = stamp.start;
  frame->desc.duration = stamp.duration;
  frame->desc.flags = stamp.flags;
  frame->desc.fieldMode = stamp.fieldMode;
}

}  // namespace

TestEngine::TestEngine(int32_t threaded) {
  EngineOptions options = {0, threaded, 0, 0};
  engine_ = Kvproc_Create(&kNoCallbacks, &options);
}

TestEngine::~TestEngine() { Kvproc_Destroy(engine_); }

int TestEngine::LiveFrames() const {
  int live = 0;
  for (const FrameRecord& f : engine_->frames) live += f.refCount > 0 ? 1 : 0;
  return live;
}

// Kept apart from the live count, which skips negative counts: a record released twice would
// otherwise look free.
int TestEngine::OverReleased() const {
  int n = 0;
  for (const FrameRecord& f : engine_->frames) n += f.refCount < 0 ? 1 : 0;
  return n;
}

TestFormat::TestFormat(int32_t width, int32_t height, int32_t fieldOrder, int32_t generation) {
  g.format.width = width;
  g.format.height = height;
  g.format.pixelCode = PIXEL_YV12;
  g.format.fieldOrder = fieldOrder;
  g.format.parX = g.format.parY = 1;
  g.generation = generation;
}

FrameRecord* TimingFrame(KvprocEngine* engine, const TestFormat& format, const FrameStamp& stamp) {
  FrameRecord* frame = Frame_New(engine, FRAME_TIMING_ONLY, nullptr, &format.g, nullptr);
  if (!frame) return nullptr;
  Stamp(frame, stamp);
  // Set by hand, as this kind of frame is created without a picture.
  frame->desc.plane0 = &g_placeholderPicture;
  return frame;
}

FrameRecord* PictureFrame(KvprocEngine* engine, const TestFormat& format, const FrameStamp& stamp,
                          uint32_t seed) {
  FrameRecord* frame = Frame_New(engine, FRAME_POOLED, nullptr, &format.g, nullptr);
  if (!frame) return nullptr;
  Stamp(frame, stamp);  // keeps the pool's planes
  const int32_t w = format.g.format.width, h = format.g.format.height;
  // Unsigned arithmetic wraps, so a seed gives the same picture on every run and platform.
  uint32_t state = seed * 2654435761u + 1;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      state = state * 1103515245u + 12345u;
      // The top byte is used because the low bits of such a generator repeat after a few steps.
      // The state runs on from row to row, so rows differ.
      frame->desc.plane0[y * frame->desc.lumaPitch + x] = uint8_t(state >> 24);
    }
  // One chroma plane ramps across and the other down, so swapped planes show up. Values wrap at
  // 256: seed 250 at x = 10 gives 4.
  for (int32_t y = 0; y < h / 2; ++y)
    for (int32_t x = 0; x < w / 2; ++x) {
      frame->desc.plane1[y * frame->desc.chromaPitch + x] = uint8_t(seed + x);
      frame->desc.plane2[y * frame->desc.chromaPitch + x] = uint8_t(seed + y);
    }
  return frame;
}

FrameRecord* Marker(KvprocEngine* engine, const TestFormat& format, int32_t type,
                    const int64_t* time) {
  FrameRecord* frame = Frame_New(engine, type, nullptr, &format.g, nullptr);
  // Without a time the start stays unflagged, which differs from a marker at time 0.
  if (frame && time) {
    frame->desc.startTime = *time;
    frame->desc.flags |= BUFFER_START_VALID;
  }
  return frame;
}

int TagOf(const FrameRecord* frame) {
  return static_cast<int>(reinterpret_cast<intptr_t>(frame->desc.sample));
}

int32_t Capture::Deliver(void* context, FrameRecord* frame) {
  Capture* capture = static_cast<Capture*>(context);
  {
    std::lock_guard<std::mutex> lock(capture->mutex_);
    // The record pointer serves only to compare identity once the frame is released, since the
    // engine may reuse the record.
    capture->seen_.push_back({TagOf(frame), frame->type, frame->desc.startTime,
                              frame->desc.duration, frame->desc.flags, frame->desc.fieldMode,
                              frame->annotations, frame});
    if (capture->keep) {
      capture->kept_.push_back(frame);
      return 0;
    }
  }
  // Reached only when the frame is not kept, and after the lock is gone, so the release never runs
  // under the capture's mutex.
  Frame_Release(frame);
  return 0;
}

std::vector<Seen> Capture::Pictures() const {
  std::vector<Seen> pictures;
  for (const Seen& s : seen())
    if (s.type != FRAME_END_OF_STREAM && s.type != FRAME_DRAIN) pictures.push_back(s);
  return pictures;
}

// Takes no lock, so the stage must have stopped delivering. Emptying the list keeps a second call
// from releasing the frames again.
void Capture::ReleaseKept() {
  for (FrameRecord* frame : kept_) Frame_Release(frame);
  kept_.clear();
}

// Rows are compared by width, each frame with its own pitch, so padding and differing pitches do
// not count.
bool SamePictures(const FrameRecord* a, const FrameRecord* b, const VideoFormat& format) {
  const int32_t w = format.width, h = format.height;
  for (int32_t y = 0; y < h; ++y)
    if (std::memcmp(a->desc.plane0 + y * a->desc.lumaPitch, b->desc.plane0 + y * b->desc.lumaPitch,
                    w) != 0)
      return false;
  for (int32_t y = 0; y < h / 2; ++y)
    if (std::memcmp(a->desc.plane1 + y * a->desc.chromaPitch,
                    b->desc.plane1 + y * b->desc.chromaPitch, w / 2) != 0 ||
        std::memcmp(a->desc.plane2 + y * a->desc.chromaPitch,
                    b->desc.plane2 + y * b->desc.chromaPitch, w / 2) != 0)
      return false;
  return true;
}

}  // namespace stagetest
