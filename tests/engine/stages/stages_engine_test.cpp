// Both stages inside a whole engine, threaded and unthreaded: interlaced
// input deinterlaced at double rate onto a 50 Hz grid, and a method that
// cannot be created reported through Kvproc_Receive.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/kvproc.h"
#include "interp_doubles.h"

namespace {

constexpr int64_t k25 = 1080000;

// Plays the filter: owns the samples on both sides and records what comes back.
class Filter {
 public:
  explicit Filter(int32_t width, int32_t height) : width_(width), height_(height) {}

  EngineCallbacks Callbacks() {
    return {&Filter::ReleaseInput, &Filter::DeliverOutput, &Filter::AllocOutput,
            &Filter::MarkerDone, this};
  }
  const BufferDescriptor* Input(int id, int64_t start, int32_t fieldMode) {
    auto picture = std::make_unique<std::vector<uint8_t>>(size_t(width_ * height_ * 3 / 2), 16);
    for (size_t i = 0; i < picture->size(); ++i) (*picture)[i] = uint8_t(i * 7 + id);
    BufferDescriptor d = {};
    d.sample = reinterpret_cast<void*>(intptr_t(id + 1));
    d.plane0 = picture->data();
    d.plane1 = d.plane0 + width_ * height_;
    d.plane2 = d.plane1 + width_ * height_ / 4;
    d.lumaPitch = width_;
    d.chromaPitch = width_ / 2;
    d.flags = BUFFER_START_VALID | BUFFER_DURATION_VALID | BUFFER_FIELD_MODE_VALID;
    d.fieldMode = fieldMode;
    d.startTime = start;
    d.duration = k25;
    pictures_.push_back(std::move(picture));
    input_ = d;  // the engine copies it
    return &input_;
  }
  // Starts of the samples delivered (not dropped), in order.
  std::vector<int64_t> DeliveredStarts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return delivered_;
  }
  int Released(int id) const { return releases_[id].load(); }
  int markers() const { return markers_.load(); }
  int outstandingOutputs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(outputs_.size());
  }

 private:
  static void ReleaseInput(void* user, void* sample) {
    static_cast<Filter*>(user)->releases_[intptr_t(sample) - 1]++;
  }
  static bool AllocOutput(void* user, BufferDescriptor* desc) {
    Filter* f = static_cast<Filter*>(user);
    std::lock_guard<std::mutex> lock(f->mutex_);
    const int id = f->nextOutput_++;
    auto& out = f->outputs_[id];
    out.memory.assign(size_t(f->width_ * f->height_ * 3 / 2), 0);
    out.start = desc->startTime;
    desc->sample = reinterpret_cast<void*>(intptr_t(id));
    desc->plane0 = out.memory.data();
    desc->plane1 = desc->plane0 + f->width_ * f->height_;
    desc->plane2 = desc->plane1 + f->width_ * f->height_ / 4;
    desc->lumaPitch = f->width_;
    desc->chromaPitch = f->width_ / 2;
    return true;
  }
  static bool DeliverOutput(void* user, void* sample, int dropped) {
    Filter* f = static_cast<Filter*>(user);
    std::lock_guard<std::mutex> lock(f->mutex_);
    auto it = f->outputs_.find(int(intptr_t(sample)));
    if (it == f->outputs_.end()) return false;
    if (!dropped) f->delivered_.push_back(it->second.start);
    f->outputs_.erase(it);
    return true;
  }
  static void MarkerDone(void* user, void*, const int64_t*) { static_cast<Filter*>(user)->markers_++; }

  struct OutputSample {
    std::vector<uint8_t> memory;
    int64_t start;
  };
  const int32_t width_, height_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> pictures_;
  BufferDescriptor input_ = {};
  std::atomic<int> releases_[64] = {};
  std::mutex mutex_;
  std::map<int, OutputSample> outputs_;
  std::vector<int64_t> delivered_;
  int nextOutput_ = 0;
  std::atomic<int> markers_{0};
};

VideoFormat Yv12(int32_t width, int32_t height, int32_t fieldOrder) {
  VideoFormat f = {};
  f.width = width;
  f.height = height;
  f.pixelCode = PIXEL_YV12;
  f.fieldOrder = fieldOrder;
  f.parX = f.parY = 1;
  return f;
}

class StagesInEngine : public ::testing::TestWithParam<int32_t> {
 protected:
  KvprocEngine* Start(Filter* filter, const ProcessingConfig& config, const VideoFormat& input) {
    const EngineCallbacks callbacks = filter->Callbacks();
    const EngineOptions options = {0, GetParam(), 0, 0};
    KvprocEngine* engine = Kvproc_Create(&callbacks, &options);
    if (!engine) return nullptr;
    const VideoFormat output = Yv12(input.width, input.height, 0);
    EXPECT_EQ(Kvproc_SetOutput(engine, &output, &config), 0);
    EXPECT_EQ(Kvproc_SetInputFormat(engine, &input), 0);
    return engine;
  }
};

TEST_P(StagesInEngine, InterlacedInputOnA50HzGrid) {
  struct Case {
    int32_t deintMethod;
    int outputs;
  } cases[] = {
      // Bob: one frame per input frame, each shown twice.
      {3, 8},
      // Motion adaptive: one frame per field. Progressive output shows only
      // the first of each pair (the second slot already shows the next
      // frame's first field), so the very last slot stays empty.
      {4, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deintMethod);
    Filter filter(64, 48);
    ProcessingConfig config = {};
    config.deintMethod = c.deintMethod;
    config.frameRateNum = 50;
    config.frameRateDen = 1;
    config.frcMethod = 1;
    KvprocEngine* engine = Start(&filter, config, Yv12(64, 48, FIELD_TOP_FIRST));
    ASSERT_NE(engine, nullptr);
    for (int n = 0; n < 4; ++n)
      ASSERT_EQ(Kvproc_Receive(engine, filter.Input(n, n * k25, FIELD_TOP_FIRST)), 0);
    ASSERT_EQ(Kvproc_PushMarker(engine, nullptr, nullptr), 0);
    Kvproc_EndFlush(engine);

    std::vector<int64_t> expected;
    for (int i = 0; i < c.outputs; ++i) expected.push_back(i * k25 / 2);
    EXPECT_EQ(filter.DeliveredStarts(), expected);
    EXPECT_EQ(filter.markers(), 1);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(filter.Released(n), 1) << n;
    EXPECT_EQ(filter.outstandingOutputs(), 0);
    EXPECT_EQ(Kvproc_Receive(engine, filter.Input(4, 4 * k25, FIELD_TOP_FIRST)), 0);
    Kvproc_Reset(engine);
    Kvproc_Destroy(engine);
    EXPECT_EQ(filter.Released(4), 1);
  }
}

TEST_P(StagesInEngine, MotionCompensatedOnTinyFramesReportsMemoryCode) {
  // With the doubles in force (they refuse the size) and without any library.
  for (bool doubles : {true, false}) {
    SCOPED_TRACE(doubles ? "doubles" : "no library");
    std::unique_ptr<stagetest::UseDoubles> use;
    if (doubles) use = std::make_unique<stagetest::UseDoubles>();
    Filter filter(32, 32);
    ProcessingConfig config = {};
    config.frameRateNum = 50;
    config.frameRateDen = 1;
    config.frcMethod = 2;
    KvprocEngine* engine = Start(&filter, config, Yv12(32, 32, 0));
    ASSERT_NE(engine, nullptr);
    for (int n = 0; n < 3; ++n) ASSERT_EQ(Kvproc_Receive(engine, filter.Input(n, n * k25, 0)), 0);
    Kvproc_PushMarker(engine, nullptr, nullptr);
    Kvproc_EndFlush(engine);
    EXPECT_EQ(Kvproc_Receive(engine, filter.Input(3, 3 * k25, 0)), KVPROC_E_MEMORY);
    EXPECT_TRUE(filter.DeliveredStarts().empty());
    Kvproc_Reset(engine);
    Kvproc_Destroy(engine);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(filter.Released(n), 1) << n;
    EXPECT_EQ(filter.markers(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Engine, StagesInEngine, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return info.param ? "Threaded" : "Unthreaded";
                         });

}  // namespace
