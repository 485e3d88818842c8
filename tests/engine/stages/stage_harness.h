// Drives one stage directly: an engine for its frame records and
// configuration, frames made to order, and a deliver function that records
// what the stage hands on.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/base/engine_context.h"
#include "engine/base/stage_object.h"

namespace stagetest {

// An unthreaded engine (no chain traffic): frames, pool and configuration.
class TestEngine {
 public:
  explicit TestEngine(int32_t threaded = 0);
  ~TestEngine();
  KvprocEngine* get() const { return engine_; }
  ProcessingConfig& config() { return engine_->config; }
  // Records still referenced; a negative count means a record was released
  // once too often.
  int LiveFrames() const;
  int OverReleased() const;

 private:
  KvprocEngine* engine_;
};

// A format of its own generation, as every stage's frames carry.
struct TestFormat {
  GenerationFormat g = {};
  TestFormat(int32_t width, int32_t height, int32_t fieldOrder = 0, int32_t generation = 1);
  const VideoFormat* get() const { return &g.format; }
};

struct FrameStamp {
  int tag;              // kept in desc.sample: which input a result came from
  int64_t start;
  int64_t duration;
  uint32_t flags = BUFFER_START_VALID | BUFFER_DURATION_VALID;
  int32_t fieldMode = FIELD_PROGRESSIVE;
};

// A frame with a picture that is never looked at.
FrameRecord* TimingFrame(KvprocEngine* engine, const TestFormat& format, const FrameStamp& stamp);
// A pooled YV12 frame painted from seed (lines differ, fields differ).
FrameRecord* PictureFrame(KvprocEngine* engine, const TestFormat& format, const FrameStamp& stamp,
                          uint32_t seed);
FrameRecord* Marker(KvprocEngine* engine, const TestFormat& format, int32_t type,
                    const int64_t* time = nullptr);

int TagOf(const FrameRecord* frame);

struct Seen {
  int tag;
  int32_t type;
  int64_t start;
  int64_t duration;
  uint32_t flags;
  int32_t fieldMode;
  FrameAnnotations annotations;
  const FrameRecord* record;
};

// The deliver function's context. Frames are released once recorded unless
// keep is set; then the test owns them (ReleaseKept).
class Capture {
 public:
  static int32_t Deliver(void* capture, FrameRecord* frame);
  std::vector<Seen> seen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  std::vector<Seen> Pictures() const;  // without markers
  std::vector<FrameRecord*>& kept() { return kept_; }
  void ReleaseKept();
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.clear();
  }
  bool keep = false;

 private:
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
  std::vector<FrameRecord*> kept_;
};

// Luma and both chroma planes of two frames of the format are the same.
bool SamePictures(const FrameRecord* a, const FrameRecord* b, const VideoFormat& format);

}  // namespace stagetest
