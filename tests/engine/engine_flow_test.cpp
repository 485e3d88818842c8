// The road of frames through the engine as the filter drives it: descriptors
// in, callbacks out, in every threading mode.
#include <gtest/gtest.h>

#include "engine/kvproc.h"
#include "engine_harness.h"

namespace {

using namespace enginetest;

constexpr int32_t kW = 64, kH = 48;
constexpr int64_t kFrame = 900900;  // 1/29.97 s in 27 MHz ticks

class EngineFlow : public ::testing::TestWithParam<Mode> {
 protected:
  EngineFlow() : filter(Format(PIXEL_NV12, kW, kH)), engine(filter, GetParam(), StageFlags()) {}

  // Threaded engines get the rotation stage (output upright: it passes
  // frames on) as a threaded object between head and tail, so that a frame
  // can be in flight while the output stage is busy.
  int32_t StageFlags() const { return GetParam() == Mode::kUnthreaded ? 0 : ENGINE_STAGE_ROTATION; }
  bool Threaded() const { return GetParam() != Mode::kUnthreaded; }

  void Start(const VideoFormat& input = Format(PIXEL_YV12, kW, kH)) {
    ASSERT_NE(nullptr, engine.engine);
    const VideoFormat out = Format(PIXEL_NV12, kW, kH);
    ASSERT_EQ(0, Kvproc_SetOutput(engine, &out, nullptr));
    ASSERT_EQ(0, Kvproc_SetInputFormat(engine, &input));
  }
  int32_t Feed(int index, const VideoFormat& format = Format(PIXEL_YV12, kW, kH)) {
    return Kvproc_Receive(engine, filter.NewInput(format, index * kFrame, kFrame, uint8_t(index)));
  }

  FakeFilter filter;
  EngineHandle engine;
};

TEST_P(EngineFlow, EveryFrameAndMarkerIsAccountedFor) {
  Start();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(0, Feed(i));
  int tag = 0;
  const int64_t end = 10 * kFrame;
  ASSERT_EQ(0, Kvproc_PushMarker(engine, &tag, &end));
  Kvproc_EndFlush(engine);
  ASSERT_EQ(0, Kvproc_PushMarker(engine, nullptr, nullptr));
  Kvproc_EndFlush(engine);

  const std::vector<Marker> markers = filter.markers();
  ASSERT_EQ(2u, markers.size());
  EXPECT_EQ(&tag, markers[0].data);
  EXPECT_EQ(end, markers[0].time);
  EXPECT_EQ(10, markers[0].deliveredBefore);  // end of stream after every output
  EXPECT_EQ(nullptr, markers[1].data);
  EXPECT_TRUE(markers[1].hasTime);
  EXPECT_EQ(0, markers[1].time);

  const std::vector<Output*> shown = filter.Delivered();
  ASSERT_EQ(10u, shown.size());
  for (int i = 0; i < 10; ++i) {
    const Output& o = *shown[i];
    EXPECT_EQ(i * kFrame, o.stamped.startTime);
    EXPECT_EQ(kFrame, o.stamped.duration);
    EXPECT_TRUE(o.stamped.flags & BUFFER_FIELD_MODE_VALID);
    EXPECT_EQ(0, o.stamped.fieldMode);
    EXPECT_EQ(uint8_t(5 + 3 * 7 + i), o.picture.Luma(5, 7));
    EXPECT_EQ(uint8_t(64 + i), o.picture.Row(1, 3)[4]);  // NV12: Cb, Cr pairs
    EXPECT_EQ(uint8_t(192 - i), o.picture.Row(1, 3)[5]);
  }
  // The frame-rate stage keeps the last frame across end of stream, to pair
  // with a successor; a drain lets it go.
  Kvproc_Drain(engine);
  filter.ExpectEveryInputReleasedOnce();
  filter.ExpectEveryOutputReturnedOnce();
}

TEST_P(EngineFlow, OtherInputFormatsAreConvertedAtTheHead) {
  const VideoFormat nv12 = Format(PIXEL_NV12, kW, kH);
  Start(nv12);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(0, Feed(i, nv12));
  Kvproc_Drain(engine);  // the stages that hold a frame back give it up
  const std::vector<Output*> shown = filter.Delivered();
  ASSERT_EQ(3u, shown.size());
  EXPECT_EQ(uint8_t(9 + 3 * 20 + 2), shown[2]->picture.Luma(9, 20));
  EXPECT_EQ(uint8_t(64 + 2), shown[2]->picture.Row(1, 10)[6]);
  EXPECT_EQ(uint8_t(192 - 2), shown[2]->picture.Row(1, 10)[7]);
  filter.ExpectEveryInputReleasedOnce();
}

TEST_P(EngineFlow, SamplesWithoutPlanesComeBackDropped) {
  Start();
  filter.noPlanes = true;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(0, Feed(i));
  Kvproc_Drain(engine);
  ASSERT_EQ(3u, filter.outputs().size());
  EXPECT_TRUE(filter.Delivered().empty());
  filter.ExpectEveryOutputReturnedOnce();
  filter.ExpectEveryInputReleasedOnce();
  // Nothing was written into the frames' own buffers instead.
  EXPECT_EQ(uint8_t(5 + 3 * 7 + 2), filter.InputPicture(2).Luma(5, 7));
}

TEST_P(EngineFlow, OddSizesBecomeEvenOnBothSides) {
  // 65x49 on both sides is processed as 64x48: the frame fills the output
  // exactly, so no picture rectangle is needed.
  const VideoFormat odd = Format(PIXEL_YV12, kW + 1, kH + 1);
  const VideoFormat out = Format(PIXEL_NV12, kW + 1, kH + 1);
  ASSERT_EQ(0, Kvproc_SetOutput(engine, &out, nullptr));
  ASSERT_EQ(0, Kvproc_SetInputFormat(engine, &odd));
  ASSERT_EQ(0, Feed(0, odd));
  Kvproc_Drain(engine);
  ASSERT_EQ(1u, filter.Delivered().size());
  EXPECT_FALSE(filter.Delivered()[0]->stamped.flags & BUFFER_RECT_VALID);
  EXPECT_EQ(uint8_t(63 + 3 * 47), filter.Delivered()[0]->picture.Luma(63, 47));
}

TEST_P(EngineFlow, ReceiveWaitsForBothFormats) {
  const BufferDescriptor* d = filter.NewInput(Format(PIXEL_YV12, kW, kH), 0, kFrame, 0);
  EXPECT_EQ(-4, Kvproc_Receive(engine, d));
  const VideoFormat out = Format(PIXEL_NV12, kW, kH);
  ASSERT_EQ(0, Kvproc_SetOutput(engine, &out, nullptr));
  EXPECT_EQ(-4, Kvproc_Receive(engine, d));
  EXPECT_EQ(-2, Kvproc_Receive(engine, nullptr));
  EXPECT_EQ(0, filter.Releases(0));
  EXPECT_EQ(0, filter.allocCalls());
  // A failed format leaves the engine usable.
  const VideoFormat bad = Format(PIXEL_YV12, 16, kH);
  EXPECT_EQ(-2, Kvproc_SetInputFormat(engine, &bad));
  EXPECT_EQ(-2, Kvproc_SetInputFormat(engine, nullptr));
  EXPECT_EQ(-2, Kvproc_SetOutput(engine, &bad, nullptr));
  EXPECT_EQ(-4, Kvproc_Receive(engine, d));
}

TEST_P(EngineFlow, RefusedDeliveryStopsTheStreamUntilReset) {
  Start();
  filter.refuseDeliver = true;
  if (Threaded()) filter.CloseGate();
  ASSERT_EQ(0, Feed(0));
  if (Threaded()) {
    // Frame 1 is taken while the output stage still waits in the refused
    // delivery; it reaches the output stage after the refusal, which then
    // asks the filter for nothing and records -101.
    ASSERT_EQ(0, Feed(1));
    filter.OpenGate();
    Kvproc_Drain(engine);
    EXPECT_EQ(-101, Feed(2));
  } else {
    Kvproc_Drain(engine);  // frame 0 out of the stages that hold one back
    EXPECT_EQ(-100, Feed(1));
    EXPECT_EQ(-100, Feed(2));
  }
  EXPECT_EQ(1, filter.allocCalls());
  EXPECT_EQ(0, filter.Releases(2));  // refused samples stay the filter's

  filter.refuseDeliver = false;
  Kvproc_Reset(engine);
  ASSERT_EQ(0, Feed(3));
  Kvproc_Drain(engine);
  EXPECT_EQ(2, filter.allocCalls());
  ASSERT_EQ(2u, filter.Delivered().size());
  EXPECT_EQ(3 * kFrame, filter.Delivered()[1]->stamped.startTime);
  for (int i : {0, 1, 3}) EXPECT_LE(filter.Releases(i), 1);
  EXPECT_EQ(1, filter.Releases(0));
  EXPECT_EQ(1, filter.Releases(3));
  filter.ExpectEveryOutputReturnedOnce();
}

TEST_P(EngineFlow, RefusedAllocationIsReportedAs101) {
  Start();
  filter.refuseAlloc = true;
  ASSERT_EQ(0, Feed(0));
  Kvproc_Drain(engine);
  EXPECT_EQ(-101, Feed(1));
  EXPECT_EQ(1, filter.allocCalls());
  EXPECT_EQ(1, filter.Releases(0));
  filter.refuseAlloc = false;
  Kvproc_Reset(engine);
  EXPECT_EQ(0, Feed(2));
  Kvproc_Drain(engine);
  EXPECT_EQ(1u, filter.Delivered().size());
}

TEST_P(EngineFlow, FlushAndResetLeaveNoFrameBehind) {
  Start();
  if (Threaded()) filter.CloseGate();
  ASSERT_EQ(0, Feed(0));
  if (Threaded()) {
    ASSERT_EQ(0, Feed(1));  // in flight behind the waiting delivery
  }
  Kvproc_BeginFlush(engine);
  filter.OpenGate();
  Kvproc_Reset(engine);
  filter.ExpectEveryInputReleasedOnce();
  filter.ExpectEveryOutputReturnedOnce();

  // Streaming goes on after the reset.
  ASSERT_EQ(0, Feed(2));
  Kvproc_Drain(engine);
  const std::vector<Output*> shown = filter.Delivered();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(2 * kFrame, shown.back()->stamped.startTime);
  filter.ExpectEveryInputReleasedOnce();
}

TEST_P(EngineFlow, NewInputFormatDrainsFramesOfTheOldOne) {
  Start();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(0, Feed(i));
  const VideoFormat larger = Format(PIXEL_YV12, 2 * kW, 2 * kH);
  ASSERT_EQ(0, Kvproc_SetInputFormat(engine, &larger));
  EXPECT_EQ(4u, filter.Delivered().size());  // drained before the change
  EXPECT_TRUE(filter.markers().empty());     // a drain marker is not end of stream
  filter.ExpectEveryInputReleasedOnce();

  // The new, larger picture is scaled down to the output: a ramp stays a ramp,
  // sampled at the centres of 2x2 source blocks.
  ASSERT_EQ(0, Feed(4, larger));
  Kvproc_Drain(engine);
  ASSERT_EQ(5u, filter.Delivered().size());
  EXPECT_NEAR(16.5 + 3 * 16.5 + 4, filter.Delivered()[4]->picture.Luma(8, 8), 1.0);

  // Without an input format in force there is nothing to drain.
  Kvproc_Drain(engine);
  EXPECT_EQ(5u, filter.Delivered().size());
  filter.ExpectEveryOutputReturnedOnce();
}

TEST_P(EngineFlow, OptionalStagesKeepEveryFrameAccountedFor) {
  // Rotation and the RGB32 round trip around the AI position.
  EngineHandle full(filter, GetParam(), ENGINE_STAGE_ROTATION | ENGINE_STAGE_AISR);
  ASSERT_NE(nullptr, full.engine);
  VideoFormat out = Format(PIXEL_NV12, kW, kH);
  out.rotation = 2;
  ASSERT_EQ(0, Kvproc_SetOutput(full, &out, nullptr));
  const VideoFormat in = Format(PIXEL_YV12, kW, kH);
  ASSERT_EQ(0, Kvproc_SetInputFormat(full, &in));
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(0, Kvproc_Receive(full, filter.NewInput(in, i * kFrame, kFrame, uint8_t(i))));
  ASSERT_EQ(0, Kvproc_PushMarker(full, nullptr, nullptr));
  Kvproc_EndFlush(full);
  EXPECT_EQ(5u, filter.Delivered().size());
  ASSERT_EQ(1u, filter.markers().size());
  EXPECT_EQ(5, filter.markers()[0].deliveredBefore);
  filter.ExpectEveryInputReleasedOnce();
  filter.ExpectEveryOutputReturnedOnce();
}

INSTANTIATE_TEST_SUITE_P(Modes, EngineFlow,
                         ::testing::Values(Mode::kUnthreaded, Mode::kThreaded, Mode::kSyncHead),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                           return std::string(ModeName(info.param));
                         });

TEST(EngineSyncHead, ReleasesTheSampleBeforeReceiveReturns) {
  const VideoFormat f = Format(PIXEL_YV12, kW, kH);
  FakeFilter filter(f);
  EngineHandle engine(filter, Mode::kSyncHead);
  ASSERT_EQ(0, Kvproc_SetOutput(engine, &f, nullptr));
  ASSERT_EQ(0, Kvproc_SetInputFormat(engine, &f));
  filter.CloseGate();  // the output stage cannot finish meanwhile
  ASSERT_EQ(0, Kvproc_Receive(engine, filter.NewInput(f, 0, kFrame, 0)));
  EXPECT_EQ(1, filter.Releases(0));
  filter.OpenGate();
  Kvproc_Drain(engine);
  EXPECT_EQ(1u, filter.Delivered().size());
}

TEST(EngineCreate, NullOptionsMakeAThreadedEngine) {
  FakeFilter filter(Format(PIXEL_YV12, kW, kH));
  const EngineCallbacks cb = filter.Callbacks();
  KvprocEngine* engine = Kvproc_Create(&cb, nullptr);
  ASSERT_NE(nullptr, engine);
  const VideoFormat f = Format(PIXEL_YV12, kW, kH);
  ASSERT_EQ(0, Kvproc_SetOutput(engine, &f, nullptr));
  ASSERT_EQ(0, Kvproc_SetInputFormat(engine, &f));
  // Threaded: the delivery happens on a worker, so the caller can return
  // while the filter still holds the output callback.
  filter.CloseGate();
  ASSERT_EQ(0, Kvproc_Receive(engine, filter.NewInput(f, 0, kFrame, 0)));
  EXPECT_TRUE(filter.Delivered().empty());
  filter.OpenGate();
  Kvproc_Drain(engine);
  EXPECT_EQ(1u, filter.Delivered().size());
  Kvproc_Destroy(engine);
}

}  // namespace
