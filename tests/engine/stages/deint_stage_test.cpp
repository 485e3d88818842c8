// The deinterlacing stage on its own: its time line, the one-frame delay, the
// split into fields at double rate, and the pictures it hands the library.
#include <gtest/gtest.h>

#include "engine/deint_stage.h"
#include "engine/base/frame_record.h"
#include "stage_harness.h"

using namespace stagetest;

namespace {

// Drives one stage with painted or timing-only frames and checks what reaches the Capture
// callback. The stage holds a frame until its successor arrives, because the next start gives the
// duration and the next picture can be an input, so a test sends an end marker when it wants the
// last picture too. Capture's record keeps growing, so tests with several runs reset the stage by
// processing null and count from the size seen before. TearDown then checks that no frame is still
// live. Times are in ticks: a 25 fps frame lasts 1080000 and one of its fields 540000.
constexpr int64_t kFrame25 = 27000000 / 25;  // 1080000
// Values of the configuration, not of the library: DeintStage_LibraryMethod turns 4 into 8, for
// example.
constexpr int32_t kWeave = 1, kBlend = 2, kBob = 3, kMotionAdaptive = 4;

class DeintStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(engine.get(), nullptr);
    stage = static_cast<DeintStage*>(
        DeintStage_Create(engine.get(), Capture::Deliver, &capture, 0));
    ASSERT_NE(stage, nullptr);
  }
  void TearDown() override {
    // The stage goes first because it may still hold a frame, and the kept frames go back next;
    // only then can the live count be 0.
    DeintStage_Destroy(stage);
    capture.ReleaseKept();
    EXPECT_EQ(engine.LiveFrames(), 0);
    EXPECT_EQ(engine.OverReleased(), 0);
  }
  // The stage already exists when this runs, so the tests rely on it reading the configuration
  // while it processes, not at creation.
  void Configure(int32_t method, int32_t quality = 0) {
    engine.config().deintMethod = method;
    engine.config().quality = quality;
  }
  void Push(FrameRecord* frame) {
    ASSERT_NE(frame, nullptr);
    // The stage takes over the caller's reference: nothing here releases the frame, whether it is
    // delivered, dropped or still held.
    DeintStage_Process(stage, frame);
  }
  void PushInterlaced(int tag, int64_t start, uint32_t flags = 0) {
    FrameStamp stamp{tag, start, kFrame25};
    // Added to the stamp's default flags, whereas PushTiming replaces them, so that passing 0
    // there gives a frame without a valid start or duration.
    stamp.flags |= flags;
    stamp.fieldMode = FIELD_TOP_FIRST;
    // The seed follows the tag, so a frame number is painted alike in different runs, which the
    // neighbour tests need to compare pictures.
    Push(PictureFrame(engine.get(), interlaced, stamp, tag + 1));
  }
  void PushTiming(int tag, int64_t start, int32_t fieldMode = FIELD_PROGRESSIVE,
                  uint32_t flags = BUFFER_START_VALID | BUFFER_DURATION_VALID,
                  int64_t duration = 1000) {
    FrameStamp stamp{tag, start, duration, flags, fieldMode};
    Push(TimingFrame(engine.get(), progressive, stamp));
  }
  void EndOfStream() { Push(Marker(engine.get(), progressive, FRAME_END_OF_STREAM)); }

  TestEngine engine;
  Capture capture;
  DeintStage* stage = nullptr;
  TestFormat interlaced{64, 48, FIELD_TOP_FIRST};
  TestFormat progressive{64, 48};
};

TEST_F(DeintStageTest, DoubleRateSplitsEachFrameOnTheFieldGrid) {
  Configure(kMotionAdaptive);
  for (int n = 0; n < 3; ++n) PushInterlaced(n, n * kFrame25);
  EndOfStream();

  const std::vector<Seen> seen = capture.seen();
  ASSERT_EQ(seen.size(), 7u);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // Picture i is field i % 2 of frame i / 2: i = 3 is the second field of frame 1 and starts at
    // 3 * 540000 = 1620000.
    EXPECT_EQ(seen[i].tag, i / 2);
    EXPECT_EQ(seen[i].type, FRAME_POOLED);
    EXPECT_EQ(seen[i].start, i * 540000);
    EXPECT_EQ(seen[i].duration, 540000);
    EXPECT_EQ(seen[i].fieldMode, FIELD_PROGRESSIVE);
    EXPECT_EQ(seen[i].annotations.fieldCounter, i);
    EXPECT_EQ(seen[i].annotations.doubleRatePair, 1);
    EXPECT_EQ(seen[i].annotations.secondOfPair, i % 2);
    EXPECT_EQ(seen[i].annotations.undividedDuration, kFrame25);
  }
  EXPECT_EQ(seen[6].type, FRAME_END_OF_STREAM);
}

TEST_F(DeintStageTest, SingleRateMethodsKeepFullDurations) {
  // Motion adaptive splits frames at quality 0 but not at quality 1, so the output rate depends on
  // both settings.
  struct Case { int32_t method, quality; } cases[] = {
      {kBlend, 0}, {kBob, 0}, {kMotionAdaptive, 1}, {kBlend, 2}};
  for (const Case& c : cases) {
    // Packs both settings into one number: 41 is method 4 at quality 1.
    SCOPED_TRACE(c.method * 10 + c.quality);
    DeintStage_Process(stage, nullptr);
    Configure(c.method, c.quality);
    const size_t before = capture.seen().size();
    for (int n = 0; n < 3; ++n) PushInterlaced(n, n * kFrame25);
    EndOfStream();
    const std::vector<Seen> seen = capture.seen();
    ASSERT_EQ(seen.size() - before, 4u);
    for (int n = 0; n < 3; ++n) {
      const Seen& s = seen[before + n];
      EXPECT_EQ(s.tag, n);
      EXPECT_EQ(s.type, FRAME_POOLED);
      EXPECT_EQ(s.start, n * kFrame25);
      EXPECT_EQ(s.duration, kFrame25);
      EXPECT_EQ(s.annotations.doubleRatePair, 0);
      EXPECT_EQ(s.fieldMode, FIELD_PROGRESSIVE);
    }
  }
}

TEST_F(DeintStageTest, WeavePassesEachFrameItselfOneFrameLate) {
  Configure(kWeave);
  capture.keep = true;
  PushTiming(0, 0, FIELD_TOP_FIRST);
  // Nothing comes out until frame 1 arrives, even though this method needs no picture from it.
  EXPECT_TRUE(capture.seen().empty());
  PushTiming(1, 1000, FIELD_BOTTOM_FIRST);
  ASSERT_EQ(capture.seen().size(), 1u);
  EndOfStream();

  const std::vector<Seen> seen = capture.seen();
  ASSERT_EQ(seen.size(), 3u);
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(seen[n].tag, n);
    EXPECT_EQ(seen[n].type, FRAME_TIMING_ONLY);  // the frame itself, no copy
    EXPECT_EQ(seen[n].fieldMode, FIELD_PROGRESSIVE);
  }
  EXPECT_EQ(seen[0].duration, 1000);  // from the successive starts
  EXPECT_EQ(seen[2].type, FRAME_END_OF_STREAM);
}

TEST_F(DeintStageTest, StartsAreComparedOnTheGrid) {
  // The previous start snaps to the 225-tick grid, 112 down and 113 up.
  struct Case { int64_t previous, next; bool passes; } cases[] = {
      {900, 1000, true}, {1012, 950, true}, {1012, 899, false},
      {1013, 1100, false}, {1013, 1125, true}, {1000, 1000, true}};
  // 1012 is 4 * 225 + 112 and snaps to 900, so 950 passes and 899 is late. 1013 snaps up to 1125,
  // so 1100 is late although it follows 1013, and 1125 itself passes.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.previous << " then " << c.next);
    DeintStage_Process(stage, nullptr);
    const size_t before = capture.seen().size();
    PushTiming(1, c.previous);
    PushTiming(2, c.next);
    EndOfStream();
    const std::vector<Seen> seen = capture.seen();
    // Two pictures and the marker, or one picture and the marker when the second frame is dropped.
    ASSERT_EQ(seen.size() - before, c.passes ? 3u : 2u);
    EXPECT_EQ(seen[before].tag, 1);
    // Only the comparison uses the grid; the delivered start is not snapped, so 950 stays 950.
    if (c.passes) EXPECT_EQ(seen[before + 1].start, c.next);
  }
}

TEST_F(DeintStageTest, MissingStartsContinueFromTheLastInterval) {
  PushTiming(0, 5000);
  PushTiming(1, 6000);
  // Without the valid flag the start of 0 must be ignored; read as a time it would make the frame
  // late. The last interval, 6000 - 5000, gives 7000 here and 8000 for the next frame.
  PushTiming(2, 0, FIELD_PROGRESSIVE, 0);
  PushTiming(3, 0, FIELD_PROGRESSIVE, 0);
  EndOfStream();
  const std::vector<Seen> seen = capture.Pictures();
  ASSERT_EQ(seen.size(), 4u);
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(seen[n].start, 5000 + 1000 * n);
    EXPECT_TRUE(seen[n].flags & BUFFER_START_VALID);
  }

  // A stream that never had a start begins at 0.
  DeintStage_Process(stage, nullptr);
  const size_t before = capture.seen().size();
  PushTiming(4, 777, FIELD_PROGRESSIVE, 0);
  EndOfStream();
  ASSERT_EQ(capture.seen().size() - before, 2u);
  EXPECT_EQ(capture.seen()[before].start, 0);
}

TEST_F(DeintStageTest, OddDurationSplitsIntoKAndKPlusOne) {
  Configure(kMotionAdaptive);
  PushInterlaced(0, 0);
  // Frame 0 now lasts 1080001 ticks, whatever its stamp says. The second field takes the odd tick,
  // so it ends exactly where frame 1 starts.
  PushInterlaced(1, 2 * 540000 + 1);
  EndOfStream();
  const std::vector<Seen> seen = capture.Pictures();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].duration, 540000);
  EXPECT_EQ(seen[1].start, 540000);
  EXPECT_EQ(seen[1].duration, 540001);
}

TEST_F(DeintStageTest, EndOfStreamFlushesTheHeldFrameThenStartsAfresh) {
  Configure(kBlend);
  PushInterlaced(0, 10 * kFrame25);
  PushInterlaced(1, 11 * kFrame25);
  EndOfStream();
  std::vector<Seen> seen = capture.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].tag, 1);
  // The marker keeps its own (absent) time.
  EXPECT_EQ(seen[2].type, FRAME_END_OF_STREAM);
  EXPECT_EQ(seen[2].start, 0);
  EXPECT_FALSE(seen[2].flags & BUFFER_START_VALID);

  // A start before the old time line is a new stream, not a late frame.
  PushInterlaced(2, 0);
  // Needed to push frame 2 out; frame 3 itself stays held until TearDown destroys the stage.
  PushInterlaced(3, kFrame25);
  seen = capture.seen();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[3].tag, 2);
  EXPECT_EQ(seen[3].start, 0);
}

TEST_F(DeintStageTest, LateFrameIsDroppedAndLateMarkerStillFlushes) {
  PushTiming(0, 90000);
  PushTiming(1, 100000);
  PushTiming(9, 50000);  // late
  const int64_t past = 40000;
  Push(Marker(engine.get(), progressive, FRAME_END_OF_STREAM, &past));
  const std::vector<Seen> seen = capture.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].tag, 0);
  EXPECT_EQ(seen[1].tag, 1);
  // Taken from the marker's start, the duration would be 40000 - 100000, a negative length.
  EXPECT_EQ(seen[1].duration, 1000);  // a marker from the past leaves it alone
  EXPECT_EQ(seen[2].type, FRAME_END_OF_STREAM);
  EXPECT_EQ(seen[2].start, past);
}

// Pictures of kead at double rate depend on the previous and next frames, so
// a run can be compared with one that lacked a neighbour.
class DeintNeighbourTest : public DeintStageTest {
 protected:
  void TearDown() override {
    // These references must go before the base class counts live frames.
    for (FrameRecord* f : owned) Frame_Release(f);
    DeintStageTest::TearDown();
  }
  // The pictures made from frames `tags` (frame n painted with seed n + 1),
  // `discontinuous` flagged.
  std::vector<FrameRecord*> Run(const std::vector<int>& tags, int discontinuous = -1) {
    // Resets the stage so that the last run leaves no neighbour behind for this one.
    DeintStage_Process(stage, nullptr);
    capture.keep = true;
    for (int tag : tags)
      PushInterlaced(tag, tag * kFrame25, tag == discontinuous ? BUFFER_DISCONTINUITY : 0);
    EndOfStream();
    std::vector<FrameRecord*> pictures;
    for (FrameRecord* f : capture.kept()) {
      owned.push_back(f);
      // Markers have no planes: they are owned for release but not returned as pictures.
      if (f->desc.plane0) pictures.push_back(f);
    }
    // The references have moved to owned, so the list is cleared without releasing; otherwise they
    // would be released twice.
    capture.kept().clear();
    return pictures;
  }
  std::vector<FrameRecord*> owned;
};

TEST_F(DeintNeighbourTest, DiscontinuityCutsBothNeighbours) {
  Configure(kMotionAdaptive);
  const std::vector<FrameRecord*> joined = Run({0, 1, 2});
  const std::vector<FrameRecord*> cut = Run({0, 1, 2}, 1);
  const std::vector<FrameRecord*> alone0 = Run({0});   // frame 0 without a next
  const std::vector<FrameRecord*> from1 = Run({1, 2});  // frame 1 without a previous
  ASSERT_EQ(joined.size(), 6u);
  ASSERT_EQ(cut.size(), 6u);
  ASSERT_EQ(alone0.size(), 2u);
  ASSERT_EQ(from1.size(), 4u);
  const VideoFormat& f = *interlaced.get();

  // The comparison can see a neighbour at all.
  EXPECT_FALSE(SamePictures(joined[1], alone0[1], f));
  // Frame 1 is not frame 0's next picture, nor frame 0 its previous one.
  EXPECT_TRUE(SamePictures(cut[0], alone0[0], f));
  EXPECT_TRUE(SamePictures(cut[1], alone0[1], f));
  // Frame n gives pictures 2n and 2n + 1, so frame 1 is at 2 and 3 here but at 0 and 1 in the run
  // that starts with it.
  EXPECT_TRUE(SamePictures(cut[2], from1[0], f));
  EXPECT_TRUE(SamePictures(cut[3], from1[1], f));
  // Only the first field of the discontinuous frame carries the flag.
  EXPECT_TRUE(cut[2]->desc.flags & BUFFER_DISCONTINUITY);
  EXPECT_FALSE(cut[3]->desc.flags & BUFFER_DISCONTINUITY);
}

TEST_F(DeintStageTest, LibraryFailureDropsEverythingAndReports) {
  Configure(kMotionAdaptive);
  // Two lines: the library refuses the size.
  TestFormat tiny(16, 2, FIELD_TOP_FIRST);
  // The first frame is only held; the second one makes the stage call the library, and both must
  // then be let go.
  for (int n = 0; n < 2; ++n) {
    FrameStamp stamp{n, n * kFrame25, kFrame25};
    stamp.fieldMode = FIELD_TOP_FIRST;
    Push(PictureFrame(engine.get(), tiny, stamp, 1));
  }
  EXPECT_EQ(engine.get()->stageError.load(), KVPROC_E_MEMORY);
  EXPECT_TRUE(capture.seen().empty());
  EXPECT_EQ(engine.LiveFrames(), 0);
  EndOfStream();  // nothing held any more: the marker passes alone
  ASSERT_EQ(capture.seen().size(), 1u);
}

TEST(DeintMethodMap, ConfigurationToLibrary) {
  // Values without a method of their own, here 0, 6 and -1, fall back to 8, the same as motion
  // adaptive.
  const int32_t expected[][2] = {{0, 8}, {2, 2}, {3, 3}, {4, 8}, {5, 9}, {6, 8}, {-1, 8}};
  for (const auto& e : expected) EXPECT_EQ(DeintStage_LibraryMethod(e[0]), e[1]) << e[0];
}

}  // namespace
