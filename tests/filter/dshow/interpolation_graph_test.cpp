// Frame-rate conversion with the motion-compensated interpolator through the
// filter in Wine's graph manager: a 25 fps stream doubled to 50 fps, and
// flushes, stops and reconnections while interpolated pictures are still
// being rendered.
#include <gtest/gtest.h>

#include "engine_direct.h"
#include "filter_rig.h"
#include "graph/com_scope.h"
#include "media/test_picture.h"

using namespace katest;

namespace {

constexpr int kW = 96, kH = 64;
constexpr REFERENCE_TIME kInputFrame = 400000, kOutputFrame = 200000;

struct InterpolationGraph : ::testing::Test {
  kagraph::ComScope com;
};

std::string Config(int width = kW, int height = kH) {
  std::string c = ConfigText("yv12", width, height, 50, 1);
  const std::string plain = "<framerate num=\"50\" denom=\"1\" />";
  c.replace(c.find(plain), plain.size(),
            "<framerate num=\"50\" denom=\"1\" conversionmethod=\"motioncompensated\" />");
  return c;
}

CMediaType Yv12(LONG w = kW, LONG h = kH) { return VideoType(MEDIASUBTYPE_YV12, w, h, 12); }

std::vector<BYTE> Picture(int n, int w = kW, int h = kH) {
  std::vector<uint8_t> p;
  kamedia::DrawTestPicture(kamedia::Layout::kYV12, w, h, n, false, p);
  return std::vector<BYTE>(p.begin(), p.end());
}

PushOptions At(int n) { return FrameAt(n, kInputFrame); }

void Build(FilterRig& rig, const std::string& config, const CMediaType& in) {
  ASSERT_EQ(S_OK, rig.Start(config, in));
}

void PushBoth(FilterRig& rig, EngineDirect& direct, int n, int w = kW, int h = kH) {
  ASSERT_EQ(S_OK, rig.source->Push(Picture(n, w, h), At(n)));
  ASSERT_TRUE(direct.Push(Picture(n, w, h), At(n).start, At(n).stop, 0));
}

// Every picture of the direct run, in order, on the 50 fps grid from the
// first input frame `first`.
void FinishAndCompare(FilterRig& rig, EngineDirect& direct, int first, size_t frames, const char* what) {
  ASSERT_EQ(S_OK, rig.source->pin->DeliverEndOfStream());
  ASSERT_TRUE(rig.sink->WaitForEnd()) << what;
  direct.End();
  const std::vector<DirectFrame> want = direct.Frames();
  const std::vector<Received> got = rig.sink->Take();
  ASSERT_EQ(got.size(), frames) << what;
  ASSERT_EQ(want.size(), frames) << what;
  for (size_t i = 0; i < frames; ++i) {
    SCOPED_TRACE(testing::Message() << what << ": frame " << i);
    EXPECT_EQ(got[i].start, first * kInputFrame + REFERENCE_TIME(i) * kOutputFrame);
    EXPECT_EQ(got[i].stop, got[i].start + kOutputFrame);
    EXPECT_TRUE(want[i].data == got[i].data);
  }
}

// Ends the stream: the graph's pictures, each checked to follow the one
// before on the 50 fps grid from 0.
std::vector<Received> EndOnTheGrid(FilterRig& rig, size_t frames) {
  EXPECT_EQ(S_OK, rig.source->pin->DeliverEndOfStream());
  EXPECT_TRUE(rig.sink->WaitForEnd());
  std::vector<Received> got = rig.sink->Take();
  EXPECT_EQ(got.size(), frames);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].start, REFERENCE_TIME(i) * kOutputFrame) << i;
    EXPECT_EQ(got[i].stop, REFERENCE_TIME(i + 1) * kOutputFrame) << i;
  }
  return got;
}

TEST_F(InterpolationGraph, DoublesTheFrameRateWithEveryFrameInOrder) {
  const int frames = 10;
  FilterRig rig;
  Build(rig, Config(), Yv12());
  EngineDirect direct;
  ASSERT_TRUE(direct.Start(Config(), Yv12()));
  for (int n = 0; n < frames; ++n) PushBoth(rig, direct, n);
  const std::vector<Received> got = EndOnTheGrid(rig, size_t(2 * frames));
  // The pictures at the input times are the input pictures themselves.
  for (size_t i = 0; i < got.size(); i += 2) EXPECT_TRUE(got[i].data == Picture(int(i / 2))) << i;
  // Those between are the interpolator's, as the engine makes them directly.
  direct.End();
  const std::vector<DirectFrame> want = direct.Frames();
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 1; i < got.size(); i += 2) EXPECT_TRUE(want[i].data == got[i].data) << i;
}

// Pictures smaller than the interpolator takes stream as repeats: every input
// picture twice on the 50 fps grid, and the stream ends normally.
TEST_F(InterpolationGraph, PicturesTooSmallToInterpolateAreRepeated) {
  constexpr int w = 48, h = 32, frames = 6;
  FilterRig rig;
  Build(rig, Config(w, h), Yv12(w, h));
  for (int n = 0; n < frames; ++n) ASSERT_EQ(S_OK, rig.source->Push(Picture(n, w, h), At(n)));
  const std::vector<Received> got = EndOnTheGrid(rig, size_t(2 * frames));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i].data == Picture(int(i / 2), w, h)) << i;
}

// A held renderer keeps interpolated pictures in flight while the source
// goes on; a reconnection, then a flush, must neither hang nor lose the
// pictures that follow.
TEST_F(InterpolationGraph, ReconnectAndFlushWithPicturesInFlight) {
  FilterRig rig;
  Build(rig, Config(), Yv12());
  const CMediaType smaller = Yv12(64, 48);
  rig.source->types.push_back(smaller);
  int pushed = 0;
  EXPECT_EQ(S_OK, rig.ReconnectWhileHeld(smaller, 8, [&](int n) { return rig.source->Push(Picture(n), At(n)); },
                                         &pushed));
  EXPECT_EQ(8, pushed);

  EngineDirect direct;
  ASSERT_TRUE(direct.Start(Config(), smaller));
  for (int n = 8; n < 12; ++n) PushBoth(rig, direct, n, 64, 48);
  FinishAndCompare(rig, direct, 8, 8, "after reconnection and flush");
}

// Stopping the graph while pictures are being rendered, and running it again.
TEST_F(InterpolationGraph, StopAndRunWithPicturesInFlight) {
  FilterRig rig;
  Build(rig, Config(), Yv12());
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    for (int n = 0; n < 4; ++n) ASSERT_EQ(S_OK, rig.source->Push(Picture(n), At(n)));
    ASSERT_EQ(S_OK, rig.control->Stop());
    rig.sink->Take();
    ASSERT_EQ(S_OK, rig.control->Run());
  }
  EngineDirect direct;
  ASSERT_TRUE(direct.Start(Config(), Yv12()));
  for (int n = 0; n < 5; ++n) PushBoth(rig, direct, n);
  FinishAndCompare(rig, direct, 0, 10, "after the stops");
}

}  // namespace
