// The frame-rate stage on the real motion-compensated interpolator, unthreaded
// and threaded: every interpolated picture arrives in order on the output
// grid, the pictures at the input times are the inputs, and no frame is held
// longer than the stage needs it, also across pairs that only update the
// motion estimate.
#include <gtest/gtest.h>

#include <string>

#include "../log/log_file.h"
#include "engine/frc_stage.h"
#include "engine/base/frame_record.h"
#include "stage_harness.h"

using namespace stagetest;

namespace {

constexpr int64_t k25 = 1080000, k60 = 450000;
constexpr int32_t kRepeat = 1, kMotionCompensated = 2;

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

// Sizes outside what the interpolator takes are converted as frame
// repetition converts them: the same frames at the same times, one warning
// line naming the size and the interpolator's minimum, and no error.
TEST_P(FrcRealInterpTest, SizesTheInterpolatorRefusesAreRepeated) {
  struct Size {
    int w, h;
  };
  const std::wstring logPath = AppDataFolder() + L"\\Loka\\tvx\\kvproc.log";
  for (const Size size : {Size{32, 32}, Size{63, 48}, Size{64, 47}, Size{50, 30}})
    for (int32_t rateNum : {50, 60, 15}) {
      SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " at " << rateNum << " fps");
      const TestFormat tiny(size.w, size.h);
      std::vector<Seen> results[2];
      for (int32_t method : {kMotionCompensated, kRepeat}) {
        TestEngine own(GetParam());
        Capture seen;
        void* s = FrcStage_Create(own.get(), Capture::Deliver, &seen, 0);
        ASSERT_NE(s, nullptr);
        own.config().frcMethod = method;
        own.config().frameRateNum = rateNum;
        own.config().frameRateDen = 1;
        for (int n = 0; n < 5; ++n)
          FrcStage_Process(s, PictureFrame(own.get(), tiny, {n, n * k25, k25}, uint32_t(n + 1)));
        FrcStage_Process(s, Marker(own.get(), tiny, FRAME_END_OF_STREAM));
        FrcStage_EndFlush(s);
        EXPECT_EQ(own.get()->stageError.load(), 0);
        FrcStage_Destroy(s);
        EXPECT_EQ(own.LiveFrames(), 0);
        results[method == kRepeat] = seen.seen();
      }
      ASSERT_EQ(results[0].size(), results[1].size());
      ASSERT_GT(results[0].size(), 2u);
      for (size_t i = 0; i < results[0].size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[0][i].tag, results[1][i].tag);
        EXPECT_EQ(results[0][i].type, results[1][i].type);
        EXPECT_EQ(results[0][i].start, results[1][i].start);
        EXPECT_EQ(results[0][i].duration, results[1][i].duration);
      }
    }
  // One line for a stage's stream, whatever its length.
  auto linesOf = [&](const std::string& size) {
    std::string text;
    ReadBytes(logPath, &text);
    int n = 0;
    for (size_t at = text.find(size); at != std::string::npos; at = text.find(size, at + 1))
      n += text.rfind("[Warning] ", at) == text.rfind('\n', at) + 1;
    return n;
  };
  const std::string line = "cannot interpolate 44x26 pictures (it takes 64x48";
  const int before = linesOf(line);
  const TestFormat odd(44, 26);
  engine.config().frameRateNum = 50;
  for (int n = 0; n < 6; ++n) FrcStage_Process(stage, PictureFrame(engine.get(), odd, {n, n * k25, k25}, 1));
  EndOfStream();
  EXPECT_EQ(engine.get()->stageError.load(), 0);
  EXPECT_EQ(linesOf(line) - before, 1);
}

INSTANTIATE_TEST_SUITE_P(Engine, FrcRealInterpTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return info.param ? "Threaded" : "Unthreaded";
                         });

}  // namespace
