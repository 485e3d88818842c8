// The output stage of a threaded engine converts in bands of lines: every
// output format, centred, cropped and same-size pictures, odd sizes, woven
// fields and bottom-up RGB give the bytes of an unthreaded engine, which
// converts in one call.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/output_stage.h"
#include "platform/sync/work_pool.h"
#include "engine_harness.h"

namespace {

using namespace enginetest;

void Scramble(TestPicture* p, uint32_t seed) {
  for (uint8_t& b : p->memory) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 23);
}

int32_t Discard(void*, FrameRecord*) { return 0; }

// The output picture seen bottom-up: its first line last in memory.
void FlipRows(TestPicture* p) {
  p->desc.plane0 += ptrdiff_t(p->desc.lumaPitch) * (p->height - 1);
  p->desc.lumaPitch = -p->desc.lumaPitch;
}

TEST(OutputBands, ConversionWritesTheOneCallBytes) {
  struct Geometry {
    int32_t srcW, srcH, outW, outH;
  } geometries[] = {
      {250, 142, 250, 142},  // same size
      {178, 90, 250, 142},   // centred on bars (left untouched here)
      {320, 166, 250, 142},  // cropped around the centre
      {96, 38, 250, 142},    // short: fewer bands than the pool has
  };
  const int32_t codes[] = {PIXEL_YV12, PIXEL_NV12, PIXEL_RGB32, PIXEL_ARGB32};
  const int32_t masks[] = {0, KACOLOR_KEEP_ODD_LINES, KACOLOR_KEEP_EVEN_LINES};
  uint32_t seed = 3;
  for (const Geometry& g : geometries)
    for (int32_t code : codes)
      for (int32_t mask : masks)
        for (int flip = 0; flip < 2; ++flip) {
          if (flip && code != PIXEL_RGB32 && code != PIXEL_ARGB32) continue;
          SCOPED_TRACE(testing::Message() << g.srcW << "x" << g.srcH << " into " << g.outW << "x" << g.outH
                                          << " code " << code << " mask " << mask << (flip ? " bottom-up" : ""));
          // Interlaced sources with a field mask: the fields as the weave has them.
          const int32_t fieldMode = mask ? FIELD_TOP_FIRST : 0;
          TestPicture src = MakePicture(PIXEL_YV12, g.srcW, g.srcH, 0, 3);
          Scramble(&src, ++seed);
          src.desc.fieldMode = fieldMode;
          const VideoFormat srcFormat = Format(PIXEL_YV12, g.srcW, g.srcH, fieldMode);
          const VideoFormat outFormat = Format(code, g.outW, g.outH);
          std::vector<uint8_t> bytes[2];
          BufferDescriptor rect[2];
          for (int threaded = 0; threaded < 2; ++threaded) {
            FakeFilter filter(outFormat);
            EngineHandle engine(filter, threaded ? Mode::kThreaded : Mode::kUnthreaded);
            OutStage* stage = static_cast<OutStage*>(OutStage_Create(engine, Discard, nullptr, 0));
            ASSERT_NE(stage, nullptr);
            TestPicture dst = MakePicture(code, g.outW, g.outH, 0, 5);
            Scramble(&dst, seed + 11);  // kept lines and bars must stay as they were
            if (flip) FlipRows(&dst);
            ASSERT_EQ(0, OutStage_Convert(stage, src.desc, srcFormat, &dst.desc, outFormat, mask));
            EXPECT_EQ(stage->bands.count, threaded ? ka::WorkPool_DefaultThreads() : 0);
            OutStage_Destroy(stage);
            bytes[threaded] = dst.memory;
            rect[threaded] = dst.desc;
          }
          EXPECT_EQ(rect[0].flags, rect[1].flags);
          EXPECT_EQ(rect[0].rectX, rect[1].rectX);
          EXPECT_EQ(rect[0].rectY, rect[1].rectY);
          ASSERT_TRUE(bytes[0] == bytes[1]);
        }
}

TEST(OutputBands, ThreadedSamplesEqualUnthreadedOnes) {
  // Whole samples through the engine: bars in the border colour, odd sample
  // sizes, and two frames woven into one interlaced sample.
  struct Case {
    VideoFormat out;
    VideoFormat in;
    bool border;
  } cases[] = {
      {Format(PIXEL_RGB32, 97, 49), Format(PIXEL_YV12, 64, 48), true},
      {Format(PIXEL_ARGB32, 96, 48), Format(PIXEL_YV12, 64, 48), true},
      {Format(PIXEL_NV12, 97, 49), Format(PIXEL_YV12, 64, 48), true},
      {Format(PIXEL_YV12, 96, 48), Format(PIXEL_YV12, 64, 48), false},
      {Format(PIXEL_YV12, 64, 48, FIELD_TOP_FIRST), Format(PIXEL_YV12, 64, 48), false},
      {Format(PIXEL_RGB32, 64, 48, FIELD_BOTTOM_FIRST), Format(PIXEL_YV12, 64, 48), false},
      {Format(PIXEL_NV12, 96, 48, FIELD_TOP_FIRST), Format(PIXEL_YV12, 64, 48), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.out.pixelCode << " " << c.out.width << "x" << c.out.height
                                    << " order " << c.out.fieldOrder);
    std::vector<std::vector<uint8_t>> samples[2];
    for (int threaded = 0; threaded < 2; ++threaded) {
      FakeFilter filter(c.out);
      EngineHandle engine(filter, threaded ? Mode::kThreaded : Mode::kUnthreaded);
      ProcessingConfig config = {};
      config.borderOn = c.border ? 1 : 0;
      config.borderColor = 0x80407020u;
      ASSERT_EQ(0, Kvproc_SetOutput(engine, &c.out, &config));
      ASSERT_EQ(0, Kvproc_SetInputFormat(engine, &c.in));
      for (int i = 0; i < 4; ++i)
        ASSERT_EQ(0, Kvproc_Receive(engine, filter.NewInput(c.in, i * 1000, 1000, uint8_t(i * 37))));
      ASSERT_EQ(0, Kvproc_PushMarker(engine, nullptr, nullptr));
      Kvproc_EndFlush(engine);
      Kvproc_Drain(engine);
      for (const Output* o : filter.Delivered()) samples[threaded].push_back(o->picture.memory);
    }
    EXPECT_FALSE(samples[0].empty());
    ASSERT_TRUE(samples[0] == samples[1]);
  }
}

}  // namespace
