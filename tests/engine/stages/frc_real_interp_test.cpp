// The frame-rate stage on the real motion-compensated interpolator, unthreaded
// and threaded: every interpolated picture arrives in order on the output
// grid, the pictures at the input times are the inputs, and no frame is held
// longer than the stage needs it, also across pairs that only update the
// motion estimate.
#include <gtest/gtest.h>

#include "engine/frc_stage.h"
#include "engine/frame_record.h"
#include "stage_harness.h"

using namespace stagetest;

namespace {

constexpr int64_t k25 = 1080000, k60 = 450000;
constexpr int32_t kMotionCompensated = 2;

class FrcRealInterpTest : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    Frc_SetInterpolators(nullptr);  // the built-in table
    ASSERT_NE(engine.get(), nullptr);
    stage = static_cast<FrcStage*>(FrcStage_Create(engine.get(), Capture::Deliver, &capture, 0));
    ASSERT_NE(stage, nullptr);
    engine.config().frcMethod = kMotionCompensated;
    engine.config().frameRateDen = 1;
  }
  void TearDown() override {
    FrcStage_Destroy(stage);
    EXPECT_EQ(engine.LiveFrames(), 0);
    EXPECT_EQ(engine.OverReleased(), 0);
  }
  void Push(int n, int64_t duration) {
    FrcStage_Process(stage, PictureFrame(engine.get(), format, {n, n * duration, duration}, uint32_t(n + 1)));
  }
  void EndOfStream() { FrcStage_Process(stage, Marker(engine.get(), format, FRAME_END_OF_STREAM)); }

  TestEngine engine{GetParam()};
  TestFormat format{96, 64};
  Capture capture;
  FrcStage* stage = nullptr;
};

TEST_P(FrcRealInterpTest, DoublesTheRate) {
  engine.config().frameRateNum = 50;
  capture.keep = true;
  std::vector<FrameRecord*> inputs;
  for (int n = 0; n < 6; ++n) {
    inputs.push_back(PictureFrame(engine.get(), format, {n, n * k25, k25}, uint32_t(n + 1)));
    Frame_AddRef(inputs.back());
    FrcStage_Process(stage, inputs.back());
  }
  EndOfStream();
  FrcStage_EndFlush(stage);
  EXPECT_EQ(engine.get()->stageError.load(), 0);
  const std::vector<Seen> seen = capture.Pictures();
  ASSERT_EQ(seen.size(), 12u);
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].start, int64_t(i) * (k25 / 2));
    EXPECT_EQ(seen[i].duration, k25 / 2);
    EXPECT_EQ(seen[i].type, FRAME_POOLED);
  }
  // At the input times the picture is the input frame.
  size_t k = 0;
  for (FrameRecord* f : capture.kept()) {
    if (!f->desc.plane0) continue;
    if (k % 2 == 0) EXPECT_TRUE(SamePictures(f, inputs[k / 2], *format.get())) << k;
    ++k;
  }
  for (FrameRecord* f : inputs) Frame_Release(f);
  capture.ReleaseKept();
}

// 60 to 30 fps: every second pair yields no picture and only updates the
// estimate. Its two frames come back before the stage returns, so an
// unthreaded engine holds nothing but the newest frame between calls.
TEST_P(FrcRealInterpTest, EstimateOnlyPairsGiveTheirFramesBack) {
  engine.config().frameRateNum = 30;
  for (int n = 0; n < 8; ++n) {
    Push(n, k60);
    if (!GetParam()) EXPECT_EQ(engine.LiveFrames(), 1) << n;
  }
  EndOfStream();
  FrcStage_EndFlush(stage);
  EXPECT_EQ(engine.get()->stageError.load(), 0);
  EXPECT_EQ(capture.Pictures().size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Engine, FrcRealInterpTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return info.param ? "Threaded" : "Unthreaded";
                         });

}  // namespace
