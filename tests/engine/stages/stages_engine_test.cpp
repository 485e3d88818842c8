// Both stages inside a whole engine, threaded and unthreaded: interlaced
// input deinterlaced onto a 50 Hz grid, and pictures too small to interpolate
// converted by repetition.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../engine_harness.h"
#include "engine/kvproc.h"
#include "interp_doubles.h"
#include "woven_frames.h"

namespace {

using namespace enginetest;

// Duration of one input frame. One step of the 50 Hz output grid is half of it, 540000, and since
// the value is even, k25 / 2 loses nothing.
constexpr int64_t k25 = 1080000;

// Each test runs once per Mode, taken with GetParam() when the engine is made. The tests share no
// state through the fixture: filter and engine are locals, made anew for every case.
class StagesInEngine : public ::testing::TestWithParam<Mode> {
 protected:
  // Sets the output before the input format, and gives the output the input's size, so these tests
  // involve no change of size. It returns void because the ASSERT_ macros leave the function with
  // a plain return.
  void Start(FakeFilter& filter, EngineHandle& engine, const ProcessingConfig& config,
             const VideoFormat& input) {
    ASSERT_NE(engine.engine, nullptr);
    const VideoFormat output = Format(PIXEL_YV12, input.width, input.height);
    ASSERT_EQ(Kvproc_SetOutput(engine, &output, &config), 0);
    ASSERT_EQ(Kvproc_SetInputFormat(engine, &input), 0);
  }
  static ProcessingConfig Config(int32_t deintMethod, int32_t frcMethod) {
    // Fields not set here stay zero, quality among them; a test that needs another quality sets it
    // on the returned copy before calling Start.
    ProcessingConfig config = {};
    config.deintMethod = deintMethod;
    config.frameRateNum = 50;
    config.frameRateDen = 1;
    config.frcMethod = frcMethod;
    return config;
  }
};

TEST_P(StagesInEngine, EveryMethodOnA50HzGrid) {
  struct Case {
    int32_t deintMethod, quality;
    // The four input frames give 8 either way: 4 frames x 2 showings at single rate, or 4 frames x
    // 2 fields at double rate.
    int outputs;
  } cases[] = {
      // Single rate: one frame per input frame, each shown twice.
      {1, 0, 8}, {2, 0, 8}, {3, 0, 8}, {4, 1, 8}, {5, 1, 8},
      // Double rate: one frame per field, the last field included.
      {4, 0, 8}, {5, 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.deintMethod << " quality " << c.quality);
    const VideoFormat input = Format(PIXEL_YV12, 64, 48, FIELD_TOP_FIRST);
    // Declared before the engine, so it is destroyed after it: the engine is built on this filter
    // and must not outlive it.
    FakeFilter filter(Format(PIXEL_YV12, 64, 48));
    EngineHandle engine(filter, GetParam());
    ProcessingConfig config = Config(c.deintMethod, 1);
    config.quality = c.quality;
    Start(filter, engine, config, input);
    for (int n = 0; n < 4; ++n)
      ASSERT_EQ(Kvproc_Receive(engine, filter.NewInput(input, n * k25, k25, uint8_t(n),
                                                       FIELD_TOP_FIRST)),
                0);
    // The marker follows the last frame, so frames still waiting for a later neighbour have to
    // come out ahead of it. The results are read only after EndFlush.
    ASSERT_EQ(Kvproc_PushMarker(engine, nullptr, nullptr), 0);
    Kvproc_EndFlush(engine);

    const std::vector<Output*> shown = filter.Delivered();
    ASSERT_EQ(int(shown.size()), c.outputs);
    // The outputs must tile the input's time without gap or overlap: output 7 starts at 7 x 540000
    // = 3780000 and ends at 4320000, which is 4 x k25, the end of the last input frame.
    for (int i = 0; i < c.outputs; ++i) {
      EXPECT_EQ(shown[i]->stamped.startTime, i * k25 / 2) << i;
      EXPECT_EQ(shown[i]->stamped.duration, k25 / 2) << i;
    }
    ASSERT_EQ(filter.markers().size(), 1u);
    // Every output was delivered ahead of the marker; a frame that came out behind it would make
    // this count smaller than the total.
    EXPECT_EQ(filter.markers()[0].deliveredBefore, c.outputs);
    EXPECT_EQ(Kvproc_Receive(engine, filter.NewInput(input, 4 * k25, k25, 4, FIELD_TOP_FIRST)), 0)
        << "no stage error";
    // Reset comes before the two counts because the engine may still hold the fifth frame, sent
    // after the flush; its input has to be given back too.
    Kvproc_Reset(engine);
    filter.ExpectEveryInputReleasedOnce();
    filter.ExpectEveryOutputReturnedOnce();
  }
}

// Progressive frames 2n and 2n + 1 woven into interlaced frame n and
// deinterlaced at double rate onto a 50p grid: output k is original k.
TEST_P(StagesInEngine, DoubleRateOutputsAreTheOriginalFrames) {
  constexpr int kW = 64, kH = 48, kInterlaced = 100;
  const VideoFormat input = Format(PIXEL_YV12, kW, kH, FIELD_TOP_FIRST);
  FakeFilter filter(Format(PIXEL_YV12, kW, kH));
  EngineHandle engine(filter, GetParam());
  // Config leaves quality at 0, which with method 4 is double rate, so the 100 woven frames must
  // give 200 outputs.
  Start(filter, engine, Config(4, 1), input);
  std::vector<katest::PlanarFrame> originals;
  for (int n = 0; n < 2 * kInterlaced; ++n) originals.push_back(katest::MovingFrame(kW, kH, n));
  for (int n = 0; n < kInterlaced; ++n) {
    // Frame n carries two moments in time: n = 3 weaves originals 6 and 7 and starts at 3 x k25 =
    // 3240000, so they must come out at 3240000 and 3780000.
    const katest::PlanarFrame woven = katest::Weave(originals[2 * n], originals[2 * n + 1]);
    TestPicture picture = MakePicture(PIXEL_YV12, kW, kH);
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < woven.PlaneHeight(p); ++y)
        for (int x = 0; x < woven.PlaneWidth(p); ++x) picture.Row(p, y)[x] = woven.At(p, x, y);
    // The picture is moved into the input, so it is spent after this call and each pass makes a
    // new one.
    ASSERT_EQ(Kvproc_Receive(engine, filter.NewInput(std::move(picture), n * k25, k25,
                                                     FIELD_TOP_FIRST)),
              0);
  }
  ASSERT_EQ(Kvproc_PushMarker(engine, nullptr, nullptr), 0);
  Kvproc_EndFlush(engine);

  const std::vector<Output*> shown = filter.Delivered();
  EXPECT_EQ(int(shown.size()), 2 * kInterlaced);
  // The checker sees a picture only as an untyped pointer. The cast holds because the loop below
  // passes the address of an output's TestPicture.
  const katest::SampleReader read = [](const void* picture, int p, int x, int y) {
    return static_cast<const TestPicture*>(picture)->Row(p, y)[x];
  };
  // Bounded by both counts, because the size check above does not end the test: with too few or
  // too many outputs, neither shown nor originals is indexed past its end.
  for (int k = 0; k < int(shown.size()) && k < 2 * kInterlaced; ++k) {
    EXPECT_EQ(shown[k]->stamped.startTime, k * k25 / 2);
    const std::string fault = katest::CheckAgainstOriginal(originals[k], k, &shown[k]->picture,
                                                           read, 3);
    ASSERT_EQ(fault, "");
  }
  Kvproc_Reset(engine);
  filter.ExpectEveryInputReleasedOnce();
  filter.ExpectEveryOutputReturnedOnce();
}

// Pictures smaller than the motion-compensated interpolator takes are
// converted as frame repetition converts them: the same pictures at the same
// times, and no error. With the doubles in force and with the real library.
TEST_P(StagesInEngine, MotionCompensatedOnTinyFramesRepeats) {
  for (bool doubles : {true, false}) {
    SCOPED_TRACE(doubles ? "doubles" : "library");
    // Lives until the end of the pass, so both runs below start and finish their engines with the
    // same library. In the second pass it stays null and the real library is used.
    std::unique_ptr<stagetest::UseDoubles> use;
    if (doubles) use = std::make_unique<stagetest::UseDoubles>();
    const VideoFormat input = Format(PIXEL_YV12, 32, 32);
    struct Shown {
      int64_t start, duration;
      // The samples are copied because the filter goes out of scope at the end of each run, before
      // the two runs are compared.
      std::vector<uint8_t> luma;
    };
    std::vector<Shown> runs[2];
    // Method 2 is the motion-compensated one under test and fills runs[0]; method 1, plain
    // repetition, is the reference and fills runs[1].
    for (int32_t frcMethod : {2, 1}) {
      FakeFilter filter(input);
      EngineHandle engine(filter, GetParam());
      Start(filter, engine, Config(0, frcMethod), input);
      for (int n = 0; n < 3; ++n)
        ASSERT_EQ(Kvproc_Receive(engine, filter.NewInput(input, n * k25, k25, uint8_t(n))), 0);
      ASSERT_EQ(Kvproc_PushMarker(engine, nullptr, nullptr), 0);
      Kvproc_EndFlush(engine);
      EXPECT_EQ(Kvproc_Receive(engine, filter.NewInput(input, 3 * k25, k25, 3)), 0) << "no stage error";
      for (const Output* o : filter.Delivered()) {
        Shown shown = {o->stamped.startTime, o->stamped.duration, {}};
        // Copies row by row and only the visible width, so bytes between the rows never enter the
        // comparison.
        for (int y = 0; y < input.height; ++y)
          shown.luma.insert(shown.luma.end(), o->picture.Row(0, y), o->picture.Row(0, y) + input.width);
        runs[frcMethod == 1].push_back(shown);
      }
      EXPECT_EQ(filter.markers().size(), 1u);
      Kvproc_Reset(engine);
      filter.ExpectEveryInputReleasedOnce();
      filter.ExpectEveryOutputReturnedOnce();
    }
    // Three frames of k25 cover six grid steps of k25 / 2. Both sizes are asserted first, as the
    // loop indexes the two runs together.
    ASSERT_EQ(runs[0].size(), 6u);
    ASSERT_EQ(runs[1].size(), runs[0].size());
    for (size_t i = 0; i < runs[0].size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(runs[0][i].start, runs[1][i].start);
      EXPECT_EQ(runs[0][i].duration, runs[1][i].duration);
      EXPECT_TRUE(runs[0][i].luma == runs[1][i].luma);
    }
  }
}

// Small outputs of interlaced input, for which the pre-scaling makes the
// frames narrower than the motion-compensated deinterlacer's blocks: those
// frames are deinterlaced as "motionadaptive" deinterlaces them, and the
// stream goes on.
TEST_P(StagesInEngine, MotionCompensatedDeinterlacingOfSmallOutputs) {
  struct Case {
    int inW, inH, outW, outH;
  } cases[] = {{104, 144, 100, 21}, {96, 144, 64, 21}, {104, 200, 320, 21}};
  for (const Case& c : cases)
    for (int32_t quality : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.inW << "x" << c.inH << " to " << c.outW << "x" << c.outH
                                      << " quality " << quality);
      const VideoFormat input = Format(PIXEL_YV12, c.inW, c.inH, FIELD_TOP_FIRST);
      const VideoFormat output = Format(PIXEL_YV12, c.outW, c.outH);
      // runs[0] takes method 5, the motion-compensated deinterlacer, and runs[1] method 4, the
      // reference it must match. Only the luma and the order of the pictures are compared, not
      // their times.
      std::vector<std::vector<uint8_t>> runs[2];
      for (int32_t deintMethod : {5, 4}) {
        FakeFilter filter(output);
        EngineHandle engine(filter, GetParam());
        ASSERT_NE(engine.engine, nullptr);
        // Start and Config are not used here: the output differs in size from the input, and the
        // frame rate must stay zero so that no 50 Hz grid applies.
        ProcessingConfig config = {};
        config.deintMethod = deintMethod;
        config.quality = quality;
        ASSERT_EQ(Kvproc_SetOutput(engine, &output, &config), 0);
        ASSERT_EQ(Kvproc_SetInputFormat(engine, &input), 0);
        for (int n = 0; n < 4; ++n)
          ASSERT_EQ(Kvproc_Receive(engine, filter.NewInput(input, n * k25, k25, uint8_t(n), FIELD_TOP_FIRST)), 0);
        ASSERT_EQ(Kvproc_PushMarker(engine, nullptr, nullptr), 0);
        Kvproc_EndFlush(engine);
        EXPECT_EQ(Kvproc_Receive(engine, filter.NewInput(input, 4 * k25, k25, 4, FIELD_TOP_FIRST)), 0)
            << "no stage error";
        for (const Output* o : filter.Delivered()) {
          std::vector<uint8_t> luma;
          for (int y = 0; y < c.outH; ++y) luma.insert(luma.end(), o->picture.Row(0, y), o->picture.Row(0, y) + c.outW);
          runs[deintMethod == 4].push_back(luma);
        }
        Kvproc_Reset(engine);
        filter.ExpectEveryInputReleasedOnce();
        filter.ExpectEveryOutputReturnedOnce();
      }
      // One output for each of the four frames, at quality 0 as at quality 1. The fixed count also
      // keeps two empty runs from passing as equal.
      EXPECT_EQ(runs[0].size(), 4u);  // without a frame rate the second fields are not shown
      EXPECT_TRUE(runs[0] == runs[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, StagesInEngine,
                         ::testing::Values(Mode::kUnthreaded, Mode::kThreaded, Mode::kSyncHead),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                           // The name becomes part of the test's full name, so it must be unique
                           // for each mode and made only of letters, digits and underscores.
                           return std::string(ModeName(info.param));
                         });

}  // namespace
