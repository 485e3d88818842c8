// The super-resolution stage against a double of the library (which marks
// each output with the first luma byte of the frame it was given) and against
// the real library: the lag of two frames, markers, inactive cases, size
// changes, frame records and a pool that runs dry.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "engine/base/buffer_pool.h"
#include "engine/base/frame_record.h"
#include "engine/superres_stage.h"
#include "stage_harness.h"

using namespace stagetest;

namespace {

constexpr int64_t kPeriod = 1080000;

struct DoubleContext {
  int32_t width, height;
  std::deque<uint8_t> marks;  // first luma byte of each frame added, oldest first
};

struct DoubleLog {
  int created = 0, destroyed = 0, nullDestroys = 0, adds = 0, upscales = 0;
  int32_t lastWidth = 0, lastHeight = 0, lastHistory = 0, outStride = 0;
  int refuseMark = -1;     // the upscale of the frame with this mark is refused
  int refuseAddMark = -1;  // the frame with this mark is refused when added
} g_double;

SuperRes2xContext* DoubleCreate(int32_t w, int32_t h, int32_t history) {
  if (w < 2 || h < 2) return nullptr;  // as the library refuses
  ++g_double.created;
  g_double.lastWidth = w;
  g_double.lastHeight = h;
  g_double.lastHistory = history;
  return reinterpret_cast<SuperRes2xContext*>(new DoubleContext{w, h, {}});
}
int32_t DoubleAdd(SuperRes2xContext* c, const uint8_t* const planes[3], int32_t, void*, int32_t) {
  ++g_double.adds;
  if (planes[0][0] == g_double.refuseAddMark) return -1;
  reinterpret_cast<DoubleContext*>(c)->marks.push_back(planes[0][0]);
  return 0;
}
int32_t DoubleUpscale(SuperRes2xContext* c, uint8_t* const out[3], void**, int32_t stride) {
  ++g_double.upscales;
  DoubleContext* d = reinterpret_cast<DoubleContext*>(c);
  g_double.outStride = stride;
  const int mark = d->marks.empty() ? 0 : d->marks.front();
  if (!d->marks.empty()) d->marks.pop_front();
  if (mark == g_double.refuseMark) return -1;
  out[0][0] = uint8_t(mark);
  return 0;
}
void DoubleDestroy(SuperRes2xContext* c) {
  if (!c) {
    ++g_double.nullDestroys;
    return;
  }
  ++g_double.destroyed;
  delete reinterpret_cast<DoubleContext*>(c);
}
const SuperResLibrary kDouble = {DoubleCreate, DoubleAdd, DoubleUpscale, DoubleDestroy};

class SuperResStageTest : public ::testing::TestWithParam<bool> {  // true: the real library
 protected:
  void SetUp() override {
    g_double = DoubleLog();
    SuperRes_SetLibrary(GetParam() ? nullptr : &kDouble);
    ASSERT_NE(engine.get(), nullptr);
    engine.config().superResolution = 1;
    SetOutput(128, 96);
    stage = static_cast<SuperResStage*>(SuperResStage_Create(engine.get(), Capture::Deliver, &capture, 0));
    ASSERT_NE(stage, nullptr);
    capture.keep = true;
  }
  void TearDown() override {
    SuperResStage_Destroy(stage);
    capture.ReleaseKept();
    SuperRes_SetLibrary(nullptr);
    EXPECT_EQ(engine.LiveFrames(), 0);
    EXPECT_EQ(engine.OverReleased(), 0);
    EXPECT_EQ(g_double.created, g_double.destroyed);
    EXPECT_EQ(g_double.nullDestroys, 0);
  }
  void SetOutput(int32_t w, int32_t h) {
    engine.get()->output.format.width = w;
    engine.get()->output.format.height = h;
  }
  // A frame whose picture starts with its tag.
  FrameRecord* Frame(int tag, const TestFormat& f) {
    FrameRecord* frame = PictureFrame(engine.get(), f, {tag, tag * kPeriod, kPeriod}, tag);
    frame->desc.plane0[0] = uint8_t(tag);
    return frame;
  }
  void Push(int tag, const TestFormat* f = nullptr) {
    SuperResStage_Process(stage, Frame(tag, f ? *f : format));
  }
  void EndOfStream(const TestFormat& f) {
    SuperResStage_Process(stage, Marker(engine.get(), f, FRAME_END_OF_STREAM));
  }
  // Every picture handed on: its own tag, times and doubled size; with the
  // double, the picture made from its own frame.
  void ExpectDoubled(const std::vector<int>& tags, const TestFormat& f) {
    std::vector<int> got;
    for (FrameRecord* out : capture.kept()) {
      if (!out->desc.plane0) continue;
      const int tag = TagOf(out);
      got.push_back(tag);
      SCOPED_TRACE(tag);
      EXPECT_EQ(out->desc.startTime, tag * kPeriod);
      EXPECT_EQ(out->desc.duration, kPeriod);
      EXPECT_EQ(out->format->width, 2 * f.g.format.width);
      EXPECT_EQ(out->format->height, 2 * f.g.format.height);
      if (!GetParam()) {
        EXPECT_EQ(out->desc.plane0[0], tag);
      }
    }
    EXPECT_EQ(got, tags);
  }

  TestEngine engine;
  Capture capture;
  SuperResStage* stage = nullptr;
  TestFormat format{64, 48};
};

TEST_P(SuperResStageTest, FramesLeaveTwoLateWithTheirOwnTimesAndTheMarkerFlushes) {
  Push(0);
  Push(1);
  EXPECT_TRUE(capture.seen().empty());
  Push(2);
  ExpectDoubled({0}, format);
  Push(3);
  Push(4);
  // The marker carries another size (the engine's input before a quarter
  // turn): the window's frames still come out before it.
  EndOfStream(TestFormat(48, 64));
  ExpectDoubled({0, 1, 2, 3, 4}, format);
  ASSERT_EQ(capture.seen().size(), 6u);
  EXPECT_EQ(capture.seen().back().type, FRAME_END_OF_STREAM);
  if (!GetParam()) {
    EXPECT_EQ(g_double.lastHistory, 4);
    EXPECT_EQ(g_double.lastWidth, 64);
    EXPECT_GE(g_double.outStride, 128);
  }
}

// Doubled only with the flag set and a target more than one and a half
// times the frame (3 x size / 2 in integers) in at least one direction; else
// each frame passes at once.
TEST_P(SuperResStageTest, SizeRuleDecidesWhetherFramesAreDoubled) {
  struct Row {
    int32_t flag, w, h, W, H;
    bool doubled;
  };
  const Row rows[] = {
      {0, 64, 48, 128, 96, false},  // flag off
      {1, 64, 48, 96, 72, false},   // exactly one and a half times
      {1, 64, 48, 97, 72, true},
      {1, 64, 48, 96, 73, true},
      {1, 41, 31, 61, 46, false},   // odd sizes: 3 x 41 / 2 = 61, 3 x 31 / 2 = 46
      {1, 41, 31, 62, 46, true},
      {1, 41, 31, 61, 47, true},
      {1, 3, 5, 8, 8, true},        // smaller than one window
      {1, 1280, 720, 1920, 1080, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.w << "x" << r.h << " to " << r.W << "x" << r.H);
    engine.config().superResolution = r.flag;
    SetOutput(r.W, r.H);
    const TestFormat f(r.w, r.h);
    if (r.doubled) {
      for (int tag = 0; tag < 3; ++tag) Push(tag, &f);
      EndOfStream(f);
      ExpectDoubled({0, 1, 2}, f);
    } else {
      const int created = g_double.created;
      FrameRecord* in = Frame(0, f);
      SuperResStage_Process(stage, in);
      ASSERT_FALSE(capture.kept().empty());
      EXPECT_EQ(capture.kept().back(), in);
      EndOfStream(f);
      EXPECT_EQ(g_double.created, created);
    }
    EXPECT_EQ(capture.seen().back().type, FRAME_END_OF_STREAM);
    capture.ReleaseKept();
  }
}

// A frame passed on undoubled waits until the window's frames have gone out,
// and they go out at the size they were made with, whatever it is.
TEST_P(SuperResStageTest, FrameNotDoubledWaitsForTheWindow) {
  struct Row {
    const char* why;
    int32_t flag, w, h;
  };
  // Frames of 40x70 are doubled for 100x96 by their width; 70x64 is not, and
  // its doubled size (140x128) is lower than theirs (80x140).
  const Row rows[] = {{"flag off", 0, 40, 70}, {"another size, not doubled", 1, 70, 64}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const TestFormat window(40, 70), other(r.w, r.h);
    SetOutput(100, 96);
    engine.config().superResolution = 1;
    Push(0, &window);
    Push(1, &window);
    engine.config().superResolution = r.flag;
    FrameRecord* plain = Frame(2, other);
    SuperResStage_Process(stage, plain);
    ASSERT_EQ(capture.kept().size(), 3u);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(TagOf(capture.kept()[i]), i);
      EXPECT_EQ(capture.kept()[i]->format->width, 80);
      EXPECT_EQ(capture.kept()[i]->format->height, 140);
    }
    EXPECT_EQ(capture.kept()[2], plain);
    capture.ReleaseKept();
  }
}

TEST_P(SuperResStageTest, SizeChangeRecreatesTheLibrary) {
  const TestFormat larger(80, 64);
  SetOutput(200, 160);
  Push(0);
  Push(1);
  Push(2);
  Push(3, &larger);  // the frames of the old size still waiting are dropped
  Push(4, &larger);
  Push(5, &larger);
  EndOfStream(larger);
  std::vector<int> tags;
  for (FrameRecord* out : capture.kept())
    if (out->desc.plane0) tags.push_back(TagOf(out));
  EXPECT_EQ(tags, (std::vector<int>{0, 3, 4, 5}));
  EXPECT_EQ(capture.kept()[capture.kept().size() - 2]->format->width, 160);
  if (!GetParam()) {
    EXPECT_EQ(g_double.created, 2);
    EXPECT_EQ(g_double.destroyed, 1);
    EXPECT_EQ(g_double.lastWidth, 80);
  }
}

TEST_P(SuperResStageTest, EveryFrameRecordComesBackOnce) {
  capture.keep = false;
  const int n = 3 * kEngineFrameCount;
  for (int i = 0; i < n; ++i) Push(i % 200);
  EXPECT_EQ(engine.LiveFrames(), 2);  // the two frames still waiting
  EndOfStream(format);
  EXPECT_EQ(capture.Pictures().size(), size_t(n));
  EXPECT_EQ(engine.LiveFrames(), 0);
  SuperResStage_Process(stage, nullptr);  // reset with nothing held
  Push(0);
  Push(1);
  SuperResStage_Process(stage, nullptr);  // reset drops what is held
  EXPECT_EQ(engine.LiveFrames(), 0);
}

TEST_P(SuperResStageTest, PoolFailureKeepsPicturesWithTheirOwnTimes) {
  Push(0);
  Push(1);
  Push(2);
  // A frame whose picture is not a pool buffer, so that releasing it frees
  // none: with every pool buffer taken, frame 1's doubled frame cannot be made.
  std::vector<uint8_t> picture(64 * 48 * 3 / 2, 3);
  FrameRecord* third = Frame_New(engine.get(), FRAME_TIMING_ONLY, nullptr, &format.g, nullptr);
  third->desc.sample = reinterpret_cast<void*>(intptr_t(3));
  third->desc.startTime = 3 * kPeriod;
  third->desc.duration = kPeriod;
  third->desc.plane0 = picture.data();
  third->desc.plane1 = picture.data() + 64 * 48;
  third->desc.plane2 = picture.data() + 64 * 48 + 32 * 24;
  third->desc.lumaPitch = 64;
  third->desc.chromaPitch = 32;
  std::vector<BufferDescriptor> held;
  TestFormat doubled(128, 96);
  for (int i = 0; i < kEnginePoolCapacity; ++i) {
    BufferDescriptor d = {};
    if (Kvproc_PoolAlloc(engine.get(), &d, doubled.get()) != 0) break;
    held.push_back(d);
  }
  SuperResStage_Process(stage, third);
  EXPECT_EQ(engine.get()->stageError.load(), KVPROC_E_MEMORY);
  for (BufferDescriptor& d : held) Kvproc_PoolFree(engine.get(), &d);
  for (int tag = 4; tag < 9; ++tag) Push(tag);
  EndOfStream(format);
  ExpectDoubled({0, 4, 5, 6, 7, 8}, format);
}

TEST_P(SuperResStageTest, FailedCreationIsAnOutOfMemoryError) {
  const TestFormat refused(1, 2);
  Push(0, &refused);
  EXPECT_EQ(engine.get()->stageError.load(), KVPROC_E_MEMORY);
  EndOfStream(format);
  EXPECT_TRUE(capture.Pictures().empty());
  EXPECT_EQ(capture.seen().back().type, FRAME_END_OF_STREAM);
  Push(1);
  Push(2);
  Push(3);
  ExpectDoubled({1}, format);
}

// Failures only the double can be made to give.
class SuperResStageDoubleTest : public SuperResStageTest {};

// A refused call of the library leaves the ring out of step with the window:
// both start afresh, and every later picture is still its own frame's.
TEST_P(SuperResStageDoubleTest, RefusedCallRestartsTheWindow) {
  struct Row {
    const char* what;
    int upscaleMark, addMark;
    std::vector<int> out;
  };
  const Row rows[] = {{"upscale", 1, -1, {0, 4, 5, 6}}, {"add", -1, 1, {2, 3, 4, 5, 6}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    g_double.refuseMark = r.upscaleMark;
    g_double.refuseAddMark = r.addMark;
    engine.get()->stageError = 0;
    for (int tag = 0; tag < 4; ++tag) Push(tag);
    EXPECT_EQ(engine.get()->stageError.load(), KVPROC_E_PROCESS);
    for (int tag = 4; tag < 7; ++tag) Push(tag);
    EndOfStream(format);
    ExpectDoubled(r.out, format);
    capture.ReleaseKept();
  }
}

INSTANTIATE_TEST_SUITE_P(Library, SuperResStageDoubleTest, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return "Double"; });

INSTANTIATE_TEST_SUITE_P(Library, SuperResStageTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? "Real" : "Double";
                         });

}  // namespace
