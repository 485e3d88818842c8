// Output stage: placement on the border colour, cropping, interlaced weaving
// and what happens to half-made samples.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/border_color.h"
#include "engine/base/frame_record.h"
#include "engine/output_stage.h"
#include "engine_harness.h"

namespace {

using namespace enginetest;

constexpr int64_t kDur = 1000;

struct Stream {
  FakeFilter filter;
  EngineHandle engine;
  Stream(const VideoFormat& out, Mode mode, const ProcessingConfig* config = nullptr)
      : filter(out), engine(filter, mode) {
    EXPECT_EQ(0, Kvproc_SetOutput(engine, &out, config));
  }
  void Feed(const VideoFormat& in, int frames, uint8_t seedStep = 1) {
    EXPECT_EQ(0, Kvproc_SetInputFormat(engine, &in));
    for (int i = 0; i < frames; ++i)
      EXPECT_EQ(0, Kvproc_Receive(engine, filter.NewInput(in, i * kDur, kDur, uint8_t(i * seedStep))));
    EXPECT_EQ(0, Kvproc_PushMarker(engine, nullptr, nullptr));
    Kvproc_EndFlush(engine);
    // The frame-rate stage keeps the last frame across end of stream.
    Kvproc_Drain(engine);
  }
};

uint32_t Pixel32(const TestPicture& p, int x, int y) {
  uint32_t v;
  std::memcpy(&v, p.Row(0, y) + 4 * x, 4);
  return v;
}

ProcessingConfig Border(uint32_t argb) {
  ProcessingConfig c = {};
  c.borderOn = 1;
  c.borderColor = argb;
  return c;
}

TEST(OutputStage, NarrowerPictureIsCentredOnTheBorderColour) {
  // 64x48 (4:3) into 96x48: the size rule keeps the picture as it is, and the
  // output stage places it at (16, 0); bars left [0,16), right [80,96).
  struct Case {
    int32_t code;
    bool borderOn;
    uint8_t y, u, v;     // YUV outputs
    uint32_t colour32;   // RGB outputs: the configured colour
    uint32_t bar32;      // and the bars' pixels
  } cases[] = {
      {PIXEL_YV12, false, 16, 128, 128, 0, 0},
      {PIXEL_NV12, false, 16, 128, 128, 0, 0},
      {PIXEL_YV12, true, 235, 128, 128, 0, 0},  // white
      {PIXEL_NV12, true, 235, 128, 128, 0, 0},
      // RGB32 bars are opaque like the picture: the fourth byte is 255 in both.
      {PIXEL_RGB32, false, 0, 0, 0, 0, 0xFF000000u},
      {PIXEL_ARGB32, false, 0, 0, 0, 0, 0x00000000u},
      {PIXEL_RGB32, true, 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {PIXEL_RGB32, true, 0, 0, 0, 0x00102030u, 0xFF102030u},
      {PIXEL_ARGB32, true, 0, 0, 0, 0x80102030u, 0x80102030u},
  };
  // Threaded, the 32-bit bars are painted in the bands of the conversion.
  for (Mode mode : {Mode::kUnthreaded, Mode::kThreaded})
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " border " << c.borderOn
                                    << (mode == Mode::kThreaded ? " threaded" : ""));
    const VideoFormat out = Format(c.code, 96, 48);
    const uint32_t colour = c.code >= PIXEL_RGB32 ? c.colour32 : 0xFFFFFFFFu;
    const ProcessingConfig config = Border(colour);
    Stream run(out, mode, c.borderOn ? &config : nullptr);
    run.Feed(Format(PIXEL_YV12, 64, 48), 1);
    ASSERT_EQ(1u, run.filter.Delivered().size());
    const Output& o = *run.filter.Delivered()[0];
    EXPECT_TRUE(o.stamped.flags & BUFFER_RECT_VALID);
    EXPECT_EQ(16, o.stamped.rectX);
    EXPECT_EQ(0, o.stamped.rectY);
    EXPECT_EQ(64, o.stamped.rectWidth);
    EXPECT_EQ(48, o.stamped.rectHeight);
    const int bars[][2] = {{0, 0}, {95, 47}, {15, 30}, {80, 30}};
    if (c.code >= PIXEL_RGB32) {
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 96; x = x == 15 ? 80 : x + 1) ASSERT_EQ(c.bar32, Pixel32(o.picture, x, y)) << x << "," << y;
      // Every picture pixel written, and opaque (RGB32 and ARGB32 alike).
      for (int y = 0; y < 48; ++y)
        for (int x = 16; x < 80; ++x)
          ASSERT_EQ(0xFFu, Pixel32(o.picture, x, y) >> 24) << x << "," << y;
      continue;
    }
    for (auto& b : bars) EXPECT_EQ(c.y, o.picture.Luma(b[0], b[1])) << b[0] << "," << b[1];
    EXPECT_EQ(0, o.picture.Luma(16, 0));  // the picture's first pixel (seed 0)
    EXPECT_EQ(uint8_t(63 + 3 * 47), o.picture.Luma(79, 47));
    const uint8_t* chromaRow = o.picture.Row(1, 15);
    if (c.code == PIXEL_NV12) {
      EXPECT_EQ(c.u, chromaRow[0]);
      EXPECT_EQ(c.v, chromaRow[1]);
      EXPECT_EQ(c.u, chromaRow[2 * 40]);
      EXPECT_EQ(64, chromaRow[2 * 8]);  // inside the picture
    } else {
      EXPECT_EQ(c.u, chromaRow[0]);
      EXPECT_EQ(c.v, o.picture.Row(2, 15)[47]);
      EXPECT_EQ(64, chromaRow[8]);
    }
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 96; ++x) ASSERT_NE(0xEE, o.picture.Luma(x, y)) << x << "," << y;
  }
}

TEST(OutputStage, OddSampleSizesRepeatTheLastColumnAndLine) {
  // A 65x49 sample around the engine's even 64x48 picture: the picture is the
  // input (luma x + 3y, Cb 64, Cr 192 at seed 0), column 64 repeats column 63
  // and line 48 repeats line 47, in every plane.
  for (int32_t code : {PIXEL_YV12, PIXEL_NV12, PIXEL_RGB32}) {
    SCOPED_TRACE(testing::Message() << "code " << code);
    const VideoFormat out = Format(code, 65, 49);
    Stream run(out, Mode::kUnthreaded);
    run.Feed(Format(PIXEL_YV12, 64, 48), 1);
    ASSERT_EQ(1u, run.filter.Delivered().size());
    const TestPicture& p = run.filter.Delivered()[0]->picture;
    if (code == PIXEL_RGB32) {
      for (int y = 0; y < 49; ++y) {
        const int from = y < 48 ? y : 47;
        EXPECT_EQ(Pixel32(p, 63, from), Pixel32(p, 64, y)) << y;
        for (int x = 0; x < 64; ++x) ASSERT_EQ(Pixel32(p, x, from), Pixel32(p, x, y)) << x << "," << y;
      }
      continue;
    }
    for (int y = 0; y < 49; ++y)
      for (int x = 0; x < 65; ++x)
        ASSERT_EQ(uint8_t((x < 64 ? x : 63) + 3 * (y < 48 ? y : 47)), p.Luma(x, y)) << x << "," << y;
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 33; ++x) {
        const uint8_t cb = code == PIXEL_NV12 ? p.Row(1, y)[2 * x] : p.Row(1, y)[x];
        const uint8_t cr = code == PIXEL_NV12 ? p.Row(1, y)[2 * x + 1] : p.Row(2, y)[x];
        ASSERT_EQ(64, cb) << x << "," << y;
        ASSERT_EQ(192, cr) << x << "," << y;
      }
  }
}

TEST(OutputStage, BorderColourInWorkingFormat) {
  uint8_t yuv[3];
  ASSERT_EQ(0, BorderColour_ToYuv(0xFF000000u, yuv));
  EXPECT_EQ(16, yuv[0]);
  EXPECT_EQ(128, yuv[1]);
  EXPECT_EQ(128, yuv[2]);
  ASSERT_EQ(0, BorderColour_ToYuv(0xFFFFFFFFu, yuv));
  EXPECT_EQ(235, yuv[0]);
}

TEST(OutputStage, WiderPictureIsCroppedAroundItsCentre) {
  // 128x48 into 64x48 at zoom 1: the size rule crops 64x48 without scaling,
  // so the frame arrives whole and the output stage takes its centre.
  ProcessingConfig zoom = {};
  zoom.zoom = 1.0;
  Stream run(Format(PIXEL_YV12, 64, 48), Mode::kUnthreaded, &zoom);
  run.Feed(Format(PIXEL_YV12, 128, 48), 1);
  ASSERT_EQ(1u, run.filter.Delivered().size());
  const Output& o = *run.filter.Delivered()[0];
  EXPECT_EQ(32, o.picture.Luma(0, 0));
  EXPECT_EQ(uint8_t(95 + 3 * 47), o.picture.Luma(63, 47));
}

TEST(OutputStage, SameSizeIsConvertedWholeWithoutRectangle) {
  Stream run(Format(PIXEL_NV12, 64, 48), Mode::kThreaded);
  run.Feed(Format(PIXEL_YV12, 64, 48), 2);
  ASSERT_EQ(2u, run.filter.Delivered().size());
  const Output& o = *run.filter.Delivered()[1];
  EXPECT_FALSE(o.stamped.flags & BUFFER_RECT_VALID);
  EXPECT_EQ(uint8_t(1 + 63 + 3 * 47), o.picture.Luma(63, 47));
}

TEST(OutputStage, InterlacedOutputWeavesTwoFramesIntoOneSample) {
  for (int32_t order : {FIELD_TOP_FIRST, FIELD_BOTTOM_FIRST}) {
    SCOPED_TRACE(order);
    Stream run(Format(PIXEL_YV12, 64, 48, order), Mode::kThreaded);
    run.Feed(Format(PIXEL_YV12, 64, 48), 4, 100);
    const std::vector<Output*> shown = run.filter.Delivered();
    ASSERT_EQ(2u, shown.size());
    const Output& o = *shown[0];
    EXPECT_EQ(0, o.stamped.startTime);
    EXPECT_EQ(2 * kDur, o.stamped.duration);
    EXPECT_EQ(order, o.stamped.fieldMode);
    EXPECT_TRUE(o.stamped.flags & BUFFER_FIELD_MODE_VALID);
    EXPECT_EQ(2 * kDur, shown[1]->stamped.startTime);
    // Frame 0 (seed 0) gives the first field in time, frame 1 (seed 100) the other.
    const uint8_t first = 0, second = 100;
    const uint8_t evenSeed = order == FIELD_TOP_FIRST ? first : second;
    const uint8_t oddSeed = order == FIELD_TOP_FIRST ? second : first;
    EXPECT_EQ(uint8_t(5 + 3 * 10 + evenSeed), o.picture.Luma(5, 10));
    EXPECT_EQ(uint8_t(5 + 3 * 11 + oddSeed), o.picture.Luma(5, 11));
    EXPECT_EQ(uint8_t(64 + evenSeed), o.picture.Row(1, 4)[3]);  // chroma rows follow their field
    EXPECT_EQ(uint8_t(64 + oddSeed), o.picture.Row(1, 5)[3]);
    run.filter.ExpectEveryOutputReturnedOnce();
  }
}

// An odd number of frames for interlaced output: the last frame has no
// partner, and its sample goes out with its one field in both (each line of
// the other field a copy of its neighbour in it) before the marker.
TEST(OutputStage, TheLastUnpairedFieldStillMakesASample) {
  const struct {
    int frames;
    int32_t order, code;
  } cases[] = {{1, FIELD_TOP_FIRST, PIXEL_YV12},    {1, FIELD_BOTTOM_FIRST, PIXEL_YV12},
               {3, FIELD_TOP_FIRST, PIXEL_YV12},    {3, FIELD_BOTTOM_FIRST, PIXEL_NV12},
               {1, FIELD_TOP_FIRST, PIXEL_NV12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames, order " << c.order << ", code " << c.code);
    Stream run(Format(c.code, 64, 48, c.order), Mode::kUnthreaded);
    run.Feed(Format(PIXEL_YV12, 64, 48), c.frames, 10);
    auto& outputs = run.filter.outputs();
    ASSERT_EQ(size_t(c.frames + 1) / 2, outputs.size());
    for (const auto& o : outputs) EXPECT_EQ(0, o->dropped);
    ASSERT_EQ(1u, run.filter.markers().size());
    EXPECT_EQ(int(outputs.size()), run.filter.markers()[0].deliveredBefore);
    const Output& last = *outputs.back();
    const uint8_t seed = uint8_t(10 * (c.frames - 1));
    EXPECT_EQ((c.frames - 1) * kDur, last.stamped.startTime);
    // The first field in time: the even lines for top field first.
    const int written = c.order == FIELD_TOP_FIRST ? 0 : 1;
    for (int y = 0; y < 48; ++y) {
      const int from = (y & 1) == written ? y : (y ^ 1) < 48 ? (y ^ 1) : y - 1;
      for (int x : {0, 5, 63}) ASSERT_EQ(uint8_t(x + 3 * from + seed), last.picture.Luma(x, y)) << x << "," << y;
    }
    for (int y = 0; y < 24; ++y) {
      if (c.code == PIXEL_NV12) {
        ASSERT_EQ(uint8_t(64 + seed), last.picture.Row(1, y)[6]) << y;
        ASSERT_EQ(uint8_t(192 - seed), last.picture.Row(1, y)[7]) << y;
      } else {
        ASSERT_EQ(uint8_t(64 + seed), last.picture.Row(1, y)[3]) << y;
        ASSERT_EQ(uint8_t(192 - seed), last.picture.Row(2, y)[3]) << y;
      }
    }
    run.filter.ExpectEveryOutputReturnedOnce();
    run.filter.ExpectEveryInputReleasedOnce();
  }
}

int32_t ReleaseAtTail(void*, FrameRecord* frame) { return Frame_Release(frame); }

TEST(OutputStage, DroppedFrameMakesItsPairDropped) {
  // Frames 0/1 and 2/3 make samples; a dropped frame spoils its own pair only.
  struct Case {
    int droppedFrame;
    std::vector<int> droppedSamples;
  } cases[] = {{0, {1, 0}}, {1, {1, 0}}, {2, {0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.droppedFrame);
    const VideoFormat out = Format(PIXEL_YV12, 64, 48, FIELD_TOP_FIRST);
    Stream run(out, Mode::kUnthreaded);
    void* stage = OutStage_Create(run.engine, ReleaseAtTail, nullptr, 0);
    GenerationFormat gf = {Format(PIXEL_YV12, 64, 48), 1};
    for (int i = 0; i < 4; ++i) {
      FrameRecord* f = Frame_New(run.engine, FRAME_POOLED, nullptr, &gf, nullptr);
      ASSERT_NE(nullptr, f);
      std::memset(f->desc.plane0, 0x40, 64 * 48);
      if (i == c.droppedFrame) Frame_SetDropped(f);
      OutStage_Process(stage, f);
    }
    OutStage_Destroy(stage);
    auto& outputs = run.filter.outputs();
    ASSERT_EQ(c.droppedSamples.size(), outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i) EXPECT_EQ(c.droppedSamples[i], outputs[i]->dropped) << i;
    run.filter.ExpectEveryOutputReturnedOnce();
  }
}

}  // namespace
