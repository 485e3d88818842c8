// The frame-rate conversion stage on timing-only frames: the output grid,
// the choice of the frame each output repeats, pulldown, markers and flushes.
#include <gtest/gtest.h>

#include "engine/frc_stage.h"
#include "engine/base/frame_record.h"
#include "stage_harness.h"

using namespace stagetest;

namespace {

// Ticks of a 27 MHz clock per frame: 27000000 / 25 = 1080000, 27000000 * 1001 / 24000 = 1126125
// and 27000000 * 1001 / 30000 = 900900. All three divide exactly, so expected times can be
// compared for equality.
constexpr int64_t k25 = 1080000, k24 = 1126125, k30 = 900900;

struct In {
  int64_t start, duration;
  // Copied into the frame's annotations by Push; the zeros make a plain frame that belongs to no
  // field pair.
  int32_t pair = 0, second = 0;
};
struct Out {
  int tag;
  int64_t start, duration;
};
bool operator==(const Out& a, const Out& b) {
  return a.tag == b.tag && a.start == b.start && a.duration == b.duration;
}
// Lets gtest print a mismatch as tags and times instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Out& o) {
  return os << "{" << o.tag << ", " << o.start << ", " << o.duration << "}";
}

class FrcStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(engine.get(), nullptr);
    stage = static_cast<FrcStage*>(FrcStage_Create(engine.get(), Capture::Deliver, &capture, 0));
    ASSERT_NE(stage, nullptr);
    engine.config().frcMethod = 1;
  }
  void TearDown() override {
    // The stage may still hold a frame here, so it has to be destroyed before the counts are read;
    // a frame left over after that is a leak.
    FrcStage_Destroy(stage);
    EXPECT_EQ(engine.LiveFrames(), 0);
    EXPECT_EQ(engine.OverReleased(), 0);
  }
  // The rate goes into the configuration, but the field order goes into the engine's output
  // format. A nonzero order asks for interlaced output, whose slots are half a frame period long.
  void Rate(int32_t num, int32_t den, int32_t outputFieldOrder = 0) {
    engine.config().frameRateNum = num;
    engine.config().frameRateDen = den;
    engine.get()->output.format.fieldOrder = outputFieldOrder;
  }
  // The stage takes over the frame's reference, even when it refuses the frame, so nothing is
  // released here.
  void Push(int tag, const In& in, uint32_t extraFlags = 0) {
    FrameStamp stamp{tag, in.start, in.duration};
    stamp.flags |= extraFlags;
    FrameRecord* f = TimingFrame(engine.get(), format, stamp);
    f->annotations.doubleRatePair = in.pair;
    f->annotations.secondOfPair = in.second;
    FrcStage_Process(stage, f);
  }
  void PushMarker(int32_t type) { FrcStage_Process(stage, Marker(engine.get(), format, type)); }
  // Every input in turn, then the end of stream; the outputs before it.
  std::vector<Out> Run(const std::vector<In>& inputs) {
    // The tag is the input's index, which lets an expected Out name the input it repeats.
    for (size_t i = 0; i < inputs.size(); ++i) Push(int(i), inputs[i]);
    // The last input is held until its successor or a marker arrives; without this marker its
    // outputs would be missing.
    PushMarker(FRAME_END_OF_STREAM);
    // This holds everything recorded since the last Clear, so a test that calls Run again has to
    // clear the capture first.
    std::vector<Seen> seen = capture.seen();
    EXPECT_FALSE(seen.empty());
    if (!seen.empty()) EXPECT_EQ(seen.back().type, FRAME_END_OF_STREAM);
    std::vector<Out> out;
    for (const Seen& s : seen)
      if (s.type != FRAME_END_OF_STREAM) out.push_back({s.tag, s.start, s.duration});
    return out;
  }
  // Frames that follow each other without a gap: Steady(2, k25) starts at 0 and 1080000, each
  // lasting 1080000.
  static std::vector<In> Steady(int n, int64_t period, int64_t first = 0) {
    std::vector<In> v;
    for (int i = 0; i < n; ++i) v.push_back({first + i * period, period});
    return v;
  }

  // Declared first and so destroyed last: the engine owns the records that the stage and the
  // capture point to.
  TestEngine engine;
  Capture capture;
  FrcStage* stage = nullptr;
  TestFormat format{64, 48};
};

TEST_F(FrcStageTest, OutputGridRepeatsTheRightInputs) {
  struct Case {
    const char* name;
    int32_t num, den, fieldOrder;
    std::vector<In> inputs;
    std::vector<Out> expected;
  };
  const int64_t h25 = k25 / 2;
  // The expected tags follow the input that covers most of a slot, the earlier one on a tie. At 24
  // to 30, slot 1 (900900 to 1801800) has 225225 ticks of input 0 and 675675 of input 1, so it
  // shows 1; slot 2 has 450450 each of inputs 1 and 2 and stays with 1. In the interlaced case
  // 300000 is under half of 1080000 and rounds down to frame 10; in the progressive one it is over
  // half of 540000 and rounds up to slot 21.
  const Case cases[] = {
      {"25 to 50", 50000, 1000, 0, Steady(2, k25),
       {{0, 0, h25}, {0, h25, h25}, {1, k25, h25}, {1, k25 + h25, h25}}},
      {"24000/1001 to 30000/1001", 30000, 1001, 0, Steady(4, k24),
       {{0, 0, k30}, {1, k30, k30}, {1, 2 * k30, k30}, {2, 3 * k30, k30}, {3, 4 * k30, k30}}},
      {"50 to 25", 25, 1, 0, Steady(4, h25), {{0, 0, k25}, {2, k25, k25}}},
      {"60 to 30", 30, 1, 0, Steady(4, 450000), {{0, 0, 900000}, {2, 900000, 900000}}},
      {"gap filled from the earlier frame", 50, 1, 0, {{0, k25}, {3 * k25, k25}},
       {{0, 0, h25}, {0, h25, h25}, {0, k25, h25}, {0, 3 * h25, h25}, {0, 4 * h25, h25},
        {0, 5 * h25, h25}, {1, 6 * h25, h25}, {1, 7 * h25, h25}}},
      // Interlaced output: field periods, but the first output lands on the
      // grid of whole frames nearest the first start.
      {"interlaced output", 25, 1, FIELD_TOP_FIRST, Steady(1, k25, 10 * k25 + 300000),
       {{0, 10 * k25, h25}, {0, 10 * k25 + h25, h25}, {0, 11 * k25, h25}}},
      {"progressive output jumps in output periods", 50, 1, 0,
       Steady(1, k25, 10 * k25 + 300000),
       {{0, 21 * h25, h25}, {0, 22 * h25, h25}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null frame resets the stage, so neither a held frame nor the grid position of one case
    // reaches the next.
    FrcStage_Process(stage, nullptr);
    capture.Clear();
    Rate(c.num, c.den, c.fieldOrder);
    EXPECT_EQ(Run(c.inputs), c.expected);
  }
}

TEST_F(FrcStageTest, RepeatsAreReferencesStampedOnTheGrid) {
  Rate(50, 1);
  Run(Steady(1, k25));
  // One 25 fps frame fills two slots at 50, and the first of them is a reference too, not the
  // pushed frame itself.
  for (const Seen& s : capture.Pictures()) {
    EXPECT_EQ(s.type, FRAME_REFERENCE);
    EXPECT_TRUE(s.flags & BUFFER_START_VALID);
  }
}

// No rate is set at first, so the first half relies on what a new engine's configuration holds.
// Frame 0 keeps its own 540000 ticks and is not stretched over the dropped field's time.
TEST_F(FrcStageTest, WithoutARateFramesKeepTheirTimes) {
  const std::vector<In> fields = {{0, 540000, 1, 0}, {540000, 540000, 1, 1},
                                  {1080000, 700000}, {1780000, 400000}};
  // Progressive output drops the second field of each pair; interlaced keeps it.
  EXPECT_EQ(Run(fields), (std::vector<Out>{{0, 0, 540000}, {2, 1080000, 700000},
                                          {3, 1780000, 400000}}));
  FrcStage_Process(stage, nullptr);
  capture.Clear();
  Rate(0, 0, FIELD_BOTTOM_FIRST);
  EXPECT_EQ(Run(fields).size(), 4u);
  for (const Seen& s : capture.Pictures()) EXPECT_EQ(s.type, FRAME_TIMING_ONLY);  // P itself
}

TEST_F(FrcStageTest, UnusableRatesCountAsNoRate) {
  // 0 ticks per frame, a negative period, and 1 tick halved for fields.
  const int32_t rates[][3] = {{27000001, 1, 0}, {-25, 1, 0}, {25, -1, 0}, {27000000, 1, 2}};
  // 27000000 / 27000001 is 0 in whole ticks, and a 1-tick frame halves to a 0-tick field. A period
  // of zero or less could never move the grid forward, so the frames must pass with their own
  // times.
  for (const auto& r : rates) {
    SCOPED_TRACE(testing::Message() << r[0] << "/" << r[1]);
    FrcStage_Process(stage, nullptr);
    capture.Clear();
    Rate(r[0], r[1], r[2]);
    EXPECT_EQ(Run(Steady(2, k25)), (std::vector<Out>{{0, 0, k25}, {1, k25, k25}}));
  }
}

TEST_F(FrcStageTest, ZeroDurationsWithoutARateShowEachFrameOnce) {
  // Frame 0 fills the gap up to frame 1 once; frame 1 covers no time at all.
  EXPECT_EQ(Run({{0, 0}, {1000, 0}}), (std::vector<Out>{{0, 0, 0}}));
}

TEST_F(FrcStageTest, PulldownIsEvenedBeforeTheGrid) {
  std::vector<In> pulldown;
  int64_t t = 0;
  for (int i = 0; i < 6; ++i) {
    // Film pulldown shows frames for two and three fields of 450450 ticks in turn, 900900 and
    // 1351350. Each pair lasts 2252250, exactly two periods of k24, so evening moves the starts
    // without drifting.
    const int64_t d = i % 2 ? 1351350 : k30;
    pulldown.push_back({t, d});
    t += d;
  }
  std::vector<Out> expected;
  for (int i = 0; i < 6; ++i) expected.push_back({i, i * k24, k24});
  EXPECT_EQ(Run(pulldown), expected);
  // Starting on a long frame evens the same way; within tolerance too.
  FrcStage_Process(stage, nullptr);
  capture.Clear();
  // The second frame takes up the remainder: the pair ends at 2253249, so after a first frame of
  // 1126125 it lasts 1127124 and the end of the pair stays put.
  EXPECT_EQ(Run({{0, 1351350 + 999}, {1351350 + 999, k30}}),
            (std::vector<Out>{{0, 0, k24}, {1, k24, 1351350 + 999 + k30 - k24}}));
}

TEST_F(FrcStageTest, EndOfStreamKeepsTheHeldFrameToPairWithTheNext) {
  Rate(50, 1);
  Push(0, {0, k25});
  PushMarker(FRAME_END_OF_STREAM);
  EXPECT_EQ(capture.Pictures().size(), 2u);  // the held frame's outputs, then the marker
  Push(1, {k25, k25});
  ASSERT_EQ(capture.Pictures().size(), 2u);  // frame 0 had nothing more to show
  PushMarker(FRAME_END_OF_STREAM);
  const std::vector<Seen> seen = capture.seen();
  // Two outputs and a marker for each frame. Frame 1 starts at k25, right after frame 0's two
  // slots, so the grid ran on across the first marker.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[2].type, FRAME_END_OF_STREAM);
  EXPECT_EQ(seen[3].start, k25);
  EXPECT_EQ(engine.LiveFrames(), 1);  // frame 1 still held
}

// Unlike the end of stream, a drain ends the timeline. Had the grid stayed at 1080000, a frame
// covering 0 to 1080000 would have no slot left.
TEST_F(FrcStageTest, DrainMarkerLetsTheHeldFrameGo) {
  Rate(50, 1);
  Push(0, {0, k25});
  PushMarker(FRAME_DRAIN);
  EXPECT_EQ(capture.Pictures().size(), 2u);
  EXPECT_EQ(engine.LiveFrames(), 0);
  // The new stream's clock starts again at 0: its frames still show.
  Push(1, {0, k25});
  PushMarker(FRAME_END_OF_STREAM);
  const std::vector<Seen> pictures = capture.Pictures();
  ASSERT_EQ(pictures.size(), 4u);
  EXPECT_EQ(pictures[2].tag, 1);
  EXPECT_EQ(pictures[2].start, 0);
}

TEST_F(FrcStageTest, FlushingRefusesWorkUntilReset) {
  Rate(50, 1);
  Push(0, {0, k25});
  FrcStage_BeginFlush(stage);
  Push(1, {k25, k25});
  EXPECT_EQ(engine.get()->stageError.load(), KVPROC_E_FLUSHING);
  // Frame 0 was still waiting for its successor when the flush began, so it had shown nothing yet.
  EXPECT_TRUE(capture.seen().empty());
  FrcStage_Process(stage, nullptr);
  // Counts both frames: the held one, let go by the reset, and the refused one, which the stage
  // must have released itself.
  EXPECT_EQ(engine.LiveFrames(), 0);
  // Cleared by hand so that the last check sees only errors raised after the reset.
  engine.get()->stageError.store(0);
  Run(Steady(1, k25));
  EXPECT_EQ(capture.Pictures().size(), 2u);
  EXPECT_EQ(engine.get()->stageError.load(), 0);
}

TEST_F(FrcStageTest, InputCounterRunsOnAcrossAReset) {
  Push(0, {0, k25});
  Push(1, {k25, k25});
  // Frame 1 is still held here and is dropped unseen, yet it has used up number 1, so the next
  // input gets 2.
  FrcStage_Process(stage, nullptr);
  Push(2, {0, k25});
  PushMarker(FRAME_END_OF_STREAM);
  const std::vector<Seen> pictures = capture.Pictures();
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0].annotations.inputCounter, 0);
  EXPECT_EQ(pictures[1].annotations.inputCounter, 2);
}

TEST_F(FrcStageTest, DoubleRatePairsShowEachFieldInItsOwnSlot) {
  // Fields of 25i frames at the field rate: each output slot shows the field
  // of its own moment, also the last slot of the stream.
  const std::vector<In> fields = {{0, 540000, 1, 0}, {540000, 540000, 1, 1},
                                  {1080000, 540000, 1, 0}, {1620000, 540000, 1, 1}};
  struct Case {
    const char* name;
    int32_t num, den, fieldOrder;
    std::vector<Out> expected;
  };
  // A second field is dropped only where no slot falls on its moment: at 50p and 50i slot 1 starts
  // at 540000 with field 1, while at 25p slot 0 spans both fields and shows the first.
  const Case cases[] = {
      {"50p", 50, 1, 0,
       {{0, 0, 540000}, {1, 540000, 540000}, {2, 1080000, 540000}, {3, 1620000, 540000}}},
      {"50i", 25, 1, FIELD_TOP_FIRST,
       {{0, 0, 540000}, {1, 540000, 540000}, {2, 1080000, 540000}, {3, 1620000, 540000}}},
      // 25p: one slot per frame, the first field's moment.
      {"25p", 25, 1, 0, {{0, 0, k25}, {2, k25, k25}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrcStage_Process(stage, nullptr);
    capture.Clear();
    Rate(c.num, c.den, c.fieldOrder);
    EXPECT_EQ(Run(fields), c.expected);
  }
}

}  // namespace
