// The frame-rate stage's interpolation path against doubles of the two
// interpolators: asynchronous completion, order, releases, flushes and the
// refusals that make the methods unavailable.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/frc_stage.h"
#include "engine/base/frame_record.h"
#include "interp_doubles.h"
#include "stage_harness.h"

using namespace stagetest;

namespace {

constexpr int64_t k25 = 1080000, h25 = k25 / 2;
constexpr int32_t kMotionCompensated = 2, kHighQuality = 3;

class FrcInterpTest : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    ASSERT_NE(engine.get(), nullptr);
    stage = static_cast<FrcStage*>(FrcStage_Create(engine.get(), Capture::Deliver, &capture, 0));
    ASSERT_NE(stage, nullptr);
    engine.config().frcMethod = kMotionCompensated;
    engine.config().frameRateNum = 50;
    engine.config().frameRateDen = 1;
  }
  void TearDown() override {
    FrcStage_Destroy(stage);
    EXPECT_EQ(engine.LiveFrames(), 0);
    EXPECT_EQ(engine.OverReleased(), 0);
    EXPECT_EQ(Log().Outstanding(), 0);
    EXPECT_EQ(Log().overReleases, 0);
  }
  void Push(int tag, int64_t start, uint32_t extraFlags = 0, const TestFormat* f = nullptr) {
    FrameStamp stamp{tag, start, k25};
    stamp.flags |= extraFlags;
    FrcStage_Process(stage, PictureFrame(engine.get(), f ? *f : format, stamp, tag));
  }
  void EndOfStream() { FrcStage_Process(stage, Marker(engine.get(), format, FRAME_END_OF_STREAM)); }

  UseDoubles doubles;  // installed before the stage takes its table
  TestEngine engine{GetParam()};
  Capture capture;
  FrcStage* stage = nullptr;
  TestFormat format{64, 48};
};

TEST_P(FrcInterpTest, InterpolatedFramesArriveInOrderFromTheRenderThread) {
  capture.keep = true;
  for (int n = 0; n < 3; ++n) Push(n, n * k25);
  EndOfStream();
  FrcStage_EndFlush(stage);

  const std::vector<Seen> seen = capture.seen();
  ASSERT_EQ(seen.size(), 7u);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].type, FRAME_POOLED);
    EXPECT_EQ(seen[i].start, i * h25);
    EXPECT_EQ(seen[i].duration, h25);
    EXPECT_EQ(seen[i].tag, i / 2);  // stamped from the earlier frame
    // Half-way outputs were rendered at phase 1/2, the others at 0.
    EXPECT_EQ(capture.kept()[i]->desc.plane0[0], i % 2 ? RenderedMark(1, 2) : 0);
  }
  EXPECT_EQ(seen[6].type, FRAME_END_OF_STREAM);
  EXPECT_EQ(Log().callbackOnCallerThread, 0);
  EXPECT_GE(Log().waits, 1);  // the marker waited for the jobs
  // Output, estimate-only and marker calls: pair indices follow the inputs.
  for (const InterpCall& c : Log().calls)
    EXPECT_EQ(c.denominator, c.withOutput ? int32_t(k25 >> 12) : 4096);
  EXPECT_EQ(Log().calls.front().pairIndex, 0);
  EXPECT_EQ(Log().calls.back().pairIndex, 2);
  capture.ReleaseKept();
}

// Unthreaded, the stage waits for each job before it returns: only a threaded
// engine has jobs in flight between calls.
class FrcInterpInFlightTest : public FrcInterpTest {};

TEST_P(FrcInterpInFlightTest, FlushDiscardsWithoutLosingAReference) {
  Log().SetGate(false);  // jobs stay in flight
  for (int n = 0; n < 3; ++n) Push(n, n * k25);
  EXPECT_TRUE(capture.seen().empty());
  FrcStage_BeginFlush(stage);
  FrcStage_Process(stage, nullptr);  // reset: the flush discards the jobs
  EXPECT_EQ(Log().flushes, 1);
  EXPECT_TRUE(capture.seen().empty());
  ASSERT_FALSE(Log().completeFlags.empty());
  for (uint32_t flags : Log().completeFlags) EXPECT_EQ(flags, TWEENER_NOT_RENDERED);
  EXPECT_EQ(engine.get()->stageError.load(), KVPROC_E_PROCESS);
  EXPECT_EQ(Log().Outstanding(), 0);
  EXPECT_EQ(engine.LiveFrames(), 0);  // nothing left behind by the reset
  EXPECT_EQ(Log().destroyed, 0);      // the interpolator survives it

  // Work goes on after the reset with fresh pair indices.
  Log().SetGate(true);
  engine.get()->stageError.store(0);
  const int32_t lastIndex = Log().calls.back().pairIndex;
  Push(3, 0);
  Push(4, k25);
  FrcStage_EndFlush(stage);
  EXPECT_EQ(capture.seen().size(), 2u);
  EXPECT_GT(Log().calls.back().pairIndex, lastIndex);
}

// A fast source cannot park every frame of the engine in the interpolator:
// the stage waits while four pictures are out.
TEST_P(FrcInterpInFlightTest, AtMostFourPicturesInFlight) {
  auto withOutput = [] {
    std::lock_guard<std::mutex> lock(Log().mutex);
    int n = 0;
    for (const InterpCall& c : Log().calls) n += c.withOutput;
    return n;
  };
  Log().SetGate(false);
  std::atomic<int> pushed{0};
  std::thread source([&] {
    for (int n = 0; n < 8; ++n, ++pushed) Push(n, n * k25);
  });
  for (int i = 0; i < 500 && withOutput() < kFrcMaxJobsInFlight; ++i) Sleep(2);
  Sleep(30);  // room for a stage that would not wait
  EXPECT_EQ(withOutput(), kFrcMaxJobsInFlight);
  EXPECT_LT(pushed.load(), 8);
  Log().SetGate(true);
  source.join();
  FrcStage_EndFlush(stage);
  EXPECT_EQ(capture.seen().size(), 14u);  // two per frame but the last, held one
}

TEST_P(FrcInterpTest, DiscontinuityRepeatsAfterTheJobsInFlight) {
  Push(0, 0);
  Push(1, k25);  // outputs of 0 interpolated towards 1
  Push(2, 2 * k25, BUFFER_DISCONTINUITY);
  EndOfStream();
  const std::vector<Seen> seen = capture.Pictures();
  ASSERT_EQ(seen.size(), 6u);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].start, int64_t(i) * h25) << i;
  EXPECT_EQ(seen[0].type, FRAME_POOLED);
  EXPECT_EQ(seen[2].type, FRAME_REFERENCE);  // frame 1 facing a discontinuity
  EXPECT_EQ(seen[3].type, FRAME_REFERENCE);
  EXPECT_EQ(seen[2].tag, 1);
}

// A size the motion-compensated interpolator refuses is no failure: the
// frames are repeated and no interpolator is asked for.
TEST_P(FrcInterpTest, TinyFramesAreRepeated) {
  TestFormat tiny(32, 32);
  Push(0, 0, 0, &tiny);
  Push(1, k25, 0, &tiny);
  EXPECT_EQ(engine.get()->stageError.load(), 0);
  EXPECT_EQ(Log().created, 0);
  const std::vector<Seen> seen = capture.Pictures();
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.type, FRAME_REFERENCE);
    EXPECT_EQ(s.tag, 0);
  }
}

TEST_P(FrcInterpTest, HighQualityRendersInPlaceWithClampedPhases) {
  engine.config().frcMethod = kHighQuality;
  capture.keep = true;
  // A gap: outputs past frame 0's end would have phases beyond the denominator.
  Push(0, 0);
  Push(1, 3 * k25);
  EndOfStream();
  const std::vector<Seen> seen = capture.Pictures();
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(Log().hqCreated, 1);
  EXPECT_EQ(Log().created, 0);
  EXPECT_EQ(Log().hqStride, capture.kept()[0]->desc.lumaPitch);
  for (const InterpCall& c : Log().calls) {
    EXPECT_GE(c.phase, 0);
    EXPECT_LE(c.phase, c.denominator);
  }
  EXPECT_EQ(capture.kept()[1]->desc.plane0[0], RenderedMark(1, 2));
  EXPECT_EQ(capture.kept()[3]->desc.plane0[0], 255);  // clamped to the later frame
  capture.ReleaseKept();
}

// The context reads every frame with the pitch it was made for: a later frame
// of another pitch makes its pair discontinuous, the earlier frame both.
TEST_P(FrcInterpTest, HighQualityPairOfTwoPitchesUsesTheEarlierAsBoth) {
  engine.config().frcMethod = kHighQuality;
  Push(0, 0);
  FrameRecord* wider = PictureFrame(engine.get(), format, {1, k25, k25}, 1);
  ASSERT_NE(wider, nullptr);
  wider->desc.lumaPitch += 32;  // the same picture in a wider buffer
  wider->desc.chromaPitch += 16;
  FrcStage_Process(stage, wider);
  Push(2, 2 * k25);
  EndOfStream();
  ASSERT_GE(Log().calls.size(), 2u);
  int interior = 0;
  for (const InterpCall& c : Log().calls) {
    if (c.phase == 0 || c.phase == c.denominator) continue;
    ++interior;
    // Pair 0 meets the wider frame; pair 1 is the wider frame itself, whose
    // pitch the recreated context takes, facing frame 2 of the old pitch.
    EXPECT_TRUE(c.laterIsEarlier) << "pair " << c.pairIndex;
  }
  EXPECT_GE(interior, 2);
  EXPECT_EQ(Log().hqCreated, 3);  // the pitch is part of the context's key
}

INSTANTIATE_TEST_SUITE_P(Engine, FrcInterpTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return info.param ? "Threaded" : "Unthreaded";
                         });

INSTANTIATE_TEST_SUITE_P(Threaded, FrcInterpInFlightTest, ::testing::Values(1));

// Each method whose library this build lacks.
TEST(FrcWithoutInterpolators, MethodsFailWithMemoryCode) {
  // A build without either library: every entry null.
  static const FrcInterpolators kNone = {};
  Frc_SetInterpolators(&kNone);
  TestEngine engine;
  Capture capture;
  TestFormat format(64, 48);
  for (int32_t method : {kMotionCompensated, kHighQuality}) {
    SCOPED_TRACE(method);
    const FrcInterpolators& built = Frc_Interpolators();
    if (method == kMotionCompensated ? Frc_HasTweener(built) : Frc_HasMciHq(built)) continue;
    void* stage = FrcStage_Create(engine.get(), Capture::Deliver, &capture, 0);
    engine.config() = ProcessingConfig();
    engine.config().frcMethod = method;
    engine.config().frameRateNum = 50;
    engine.config().frameRateDen = 1;
    engine.get()->stageError.store(0);
    for (int n = 0; n < 2; ++n)
      FrcStage_Process(stage, PictureFrame(engine.get(), format, {n, n * k25, k25}, 1));
    EXPECT_EQ(engine.get()->stageError.load(), KVPROC_E_MEMORY);
    EXPECT_TRUE(capture.seen().empty());
    FrcStage_Destroy(stage);
    EXPECT_EQ(engine.LiveFrames(), 0);
  }
  Frc_SetInterpolators(nullptr);
}

}  // namespace
