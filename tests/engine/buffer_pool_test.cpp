// Pool buffers and the release actions of frame records.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/base/buffer_pool.h"
#include "engine/base/frame_record.h"
#include "engine_harness.h"

namespace {

using namespace enginetest;

TEST(PoolLayout, SizesAndPitchesByPixelCode) {
  struct Case {
    int32_t code, w, h;
    uint64_t size;
    int32_t lumaPitch;
  } cases[] = {
      {PIXEL_YV12, 1920, 1080, 3110400, 1920},
      {PIXEL_YV12, 1918, 1079, 3110400, 1920},  // shares buffers with 1920x1080
      {PIXEL_RGB24, 720, 480, 1036800, 2160},
      {PIXEL_RGB565, 720, 480, 1382400, 2880},  // sized as 32 bits per pixel
      {PIXEL_YUY2, 720, 480, 691200, 1440},
      {PIXEL_RGB32, 8192, 8192, 268435456, 32768},
  };
  for (const Case& c : cases) {
    const VideoFormat f = Format(c.code, c.w, c.h);
    const PoolLayout layout = Kvproc_PoolLayout(&f);
    EXPECT_EQ(c.size, layout.size) << c.code << " " << c.w << "x" << c.h;
    EXPECT_EQ(c.lumaPitch, layout.lumaPitch) << c.code;
    EXPECT_EQ(c.lumaPitch / 2, layout.chromaPitch) << c.code;
  }
  // A size past 4 GiB stays exact instead of wrapping.
  const VideoFormat huge = Format(PIXEL_RGB32, 40000, 40000);
  EXPECT_EQ(6400000000ull, Kvproc_PoolLayout(&huge).size);
}

class PoolTest : public ::testing::Test {
 protected:
  PoolTest() : filter(Format(PIXEL_YV12, 640, 480)), engine(filter, Mode::kThreaded) {}
  FakeFilter filter;
  EngineHandle engine;
};

TEST_F(PoolTest, PlanesOfYv12AndNv12) {
  BufferDescriptor d = {};
  const VideoFormat yv12 = Format(PIXEL_YV12, 1918, 1079);
  ASSERT_EQ(0, Kvproc_PoolAlloc(engine, &d, &yv12));
  EXPECT_EQ(0u, uintptr_t(d.plane0) % 64);
  EXPECT_EQ(d.plane0 + 1920 * 1080, d.plane2);  // V behind luma, then U
  EXPECT_EQ(d.plane2 + 960 * 540, d.plane1);
  EXPECT_EQ(960, d.chromaPitch);

  BufferDescriptor n = {};
  const VideoFormat nv12 = Format(PIXEL_NV12, 1920, 1080);
  ASSERT_EQ(0, Kvproc_PoolAlloc(engine, &n, &nv12));
  EXPECT_EQ(n.plane0 + 1920 * 1080, n.plane1);
  EXPECT_EQ(n.lumaPitch, n.chromaPitch);
}

TEST_F(PoolTest, BuffersAreReusedByExactSizeAndThe65thFails) {
  const VideoFormat small = Format(PIXEL_YV12, 64, 32);
  const VideoFormat other = Format(PIXEL_YV12, 80, 32);
  std::vector<BufferDescriptor> held(64);
  for (BufferDescriptor& d : held) ASSERT_EQ(0, Kvproc_PoolAlloc(engine, &d, &small));
  BufferDescriptor extra = {};
  EXPECT_EQ(-5, Kvproc_PoolAlloc(engine, &extra, &small));

  // A freed buffer serves the next request of its size.
  uint8_t* freed = held[10].plane0;
  Kvproc_PoolFree(engine, &held[10]);
  EXPECT_EQ(nullptr, held[10].plane0);
  ASSERT_EQ(0, Kvproc_PoolAlloc(engine, &extra, &small));
  EXPECT_EQ(freed, extra.plane0);

  // In a full pool an idle buffer of another size gives way, so the sizes of
  // formats gone by cannot hold every slot; with none idle the request fails.
  Kvproc_PoolFree(engine, &extra);
  BufferDescriptor wider = {};
  ASSERT_EQ(0, Kvproc_PoolAlloc(engine, &wider, &other));
  EXPECT_EQ(80, wider.lumaPitch);
  EXPECT_EQ(-5, Kvproc_PoolAlloc(engine, &extra, &small));
  Kvproc_PoolFree(engine, &wider);
  ASSERT_EQ(0, Kvproc_PoolAlloc(engine, &extra, &small));

  // Freeing a pointer the pool never gave out changes nothing.
  uint8_t stray[16];
  BufferDescriptor foreign = {};
  foreign.plane0 = stray;
  Kvproc_PoolFree(engine, &foreign);
  EXPECT_EQ(stray, foreign.plane0);
}

TEST_F(PoolTest, FramesKeepTheFormatTheyWereMadeWith) {
  // A stage rewrites its format copy for the next frame; frames already made
  // keep theirs.
  GenerationFormat stageCopy = {Format(PIXEL_YV12, 64, 32), 4};
  int32_t error = 0;
  FrameRecord* frame = Frame_New(engine, FRAME_POOLED, nullptr, &stageCopy, &error);
  ASSERT_NE(nullptr, frame);
  stageCopy.format.height = 48;
  stageCopy.generation = 5;
  EXPECT_EQ(32, frame->format->height);
  EXPECT_EQ(4, Format_Generation(frame->format));
  FrameRecord* ref = Frame_NewRef(engine, frame);
  ASSERT_NE(nullptr, ref);
  EXPECT_EQ(32, ref->format->height);
  Frame_Release(ref);
  Frame_Release(frame);
}

TEST_F(PoolTest, ReleaseActionsOfEachFrameType) {
  const GenerationFormat f = {Format(PIXEL_YV12, 64, 32), 1};
  const BufferDescriptor* in = filter.NewInput(f.format, 0, 100, 1);
  int32_t error = 1;
  FrameRecord* input = Frame_NewExternal(engine, FRAME_INPUT_SAMPLE, in, &f, &error);
  ASSERT_NE(nullptr, input);
  EXPECT_EQ(0, error);

  // A reference keeps the input alive; its own release hands it back.
  FrameRecord* ref = Frame_NewRef(engine, input);
  ASSERT_NE(nullptr, ref);
  EXPECT_EQ(input->desc.plane0, ref->desc.plane0);
  EXPECT_EQ(1, Frame_Release(input));
  EXPECT_EQ(0, filter.Releases(0));
  EXPECT_EQ(0, Frame_Release(ref));
  EXPECT_EQ(1, filter.Releases(0));

  // A marker made without a time reports a start of 0.
  FrameRecord* eos = Frame_New(engine, FRAME_END_OF_STREAM, nullptr, &f, &error);
  ASSERT_NE(nullptr, eos);
  eos->desc.sample = &error;
  Frame_Release(eos);
  ASSERT_EQ(1u, filter.markers().size());
  EXPECT_EQ(&error, filter.markers()[0].data);
  EXPECT_TRUE(filter.markers()[0].hasTime);
  EXPECT_EQ(0, filter.markers()[0].time);

  // Types that Frame_New does not make, and a missing format, fail with -2.
  EXPECT_EQ(nullptr, Frame_New(engine, FRAME_INPUT_SAMPLE, nullptr, &f, &error));
  EXPECT_EQ(-2, error);
  EXPECT_EQ(nullptr, Frame_New(engine, FRAME_POOLED, nullptr, nullptr, &error));
  EXPECT_EQ(-2, error);
  EXPECT_EQ(nullptr, Frame_NewExternal(engine, FRAME_INPUT_SAMPLE, nullptr, &f, &error));
  EXPECT_EQ(-2, error);

  // A timing-only copy keeps times but no planes.
  FrameRecord* pooled = Frame_New(engine, FRAME_POOLED, nullptr, &f, &error);
  ASSERT_NE(nullptr, pooled);
  pooled->desc.startTime = 77;
  FrameRecord* timing = Frame_New(engine, FRAME_TIMING_ONLY, pooled, &f, &error);
  ASSERT_NE(nullptr, timing);
  EXPECT_EQ(77, timing->desc.startTime);
  EXPECT_EQ(nullptr, timing->desc.plane0);
  EXPECT_EQ(0, timing->desc.lumaPitch);
  Frame_Release(timing);
  Frame_Release(pooled);
}

TEST_F(PoolTest, OutputSamplesComeBackDroppedWhenTheyCannotBeShown) {
  const GenerationFormat f = {Format(PIXEL_YV12, 640, 480), 1};
  BufferDescriptor templ = {};
  int32_t error = 0;

  // A sample without a picture still goes back to the filter, as dropped.
  filter.noPlanes = true;
  FrameRecord* blank = Frame_NewExternal(engine, FRAME_OUTPUT_SAMPLE, &templ, &f, &error);
  ASSERT_NE(nullptr, blank);
  Frame_Release(blank);
  filter.noPlanes = false;

  FrameRecord* marked = Frame_NewExternal(engine, FRAME_OUTPUT_SAMPLE, &templ, &f, &error);
  ASSERT_NE(nullptr, marked);
  Frame_SetDropped(marked);
  EXPECT_TRUE(Frame_IsDropped(marked));
  Frame_Release(marked);

  FrameRecord* shown = Frame_NewExternal(engine, FRAME_OUTPUT_SAMPLE, &templ, &f, &error);
  ASSERT_NE(nullptr, shown);
  Frame_Release(shown);

  // Once a delivery has failed, a sample already handed out comes back dropped.
  FrameRecord* inFlight = Frame_NewExternal(engine, FRAME_OUTPUT_SAMPLE, &templ, &f, &error);
  FrameRecord* refused = Frame_NewExternal(engine, FRAME_OUTPUT_SAMPLE, &templ, &f, &error);
  ASSERT_TRUE(inFlight && refused);
  filter.refuseDeliver = true;
  Frame_Release(refused);
  Frame_Release(inFlight);

  auto& outputs = filter.outputs();
  ASSERT_EQ(5u, outputs.size());
  EXPECT_EQ(1, outputs[0]->dropped);
  EXPECT_EQ(1, outputs[1]->dropped);
  EXPECT_EQ(0, outputs[2]->dropped);
  EXPECT_EQ(0, outputs[4]->dropped);
  EXPECT_EQ(1, outputs[3]->dropped);
  filter.ExpectEveryOutputReturnedOnce();

  // A refused allocation is -101 and records the delivery error; afterwards
  // the filter is not asked again.
  Kvproc_Reset(engine);
  filter.refuseDeliver = false;
  filter.refuseAlloc = true;
  EXPECT_EQ(nullptr, Frame_NewExternal(engine, FRAME_OUTPUT_SAMPLE, &templ, &f, &error));
  EXPECT_EQ(-101, error);
  EXPECT_EQ(1, filter.allocCalls() - 5);
  filter.refuseAlloc = false;
  const int asked = filter.allocCalls();
  EXPECT_EQ(nullptr, Frame_NewExternal(engine, FRAME_OUTPUT_SAMPLE, &templ, &f, &error));
  EXPECT_EQ(asked, filter.allocCalls());
}

}  // namespace
