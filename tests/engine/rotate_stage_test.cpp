// Rotation: the turn for every pair of frame and output codes, the pixel
// moves on a small fixture, and a 1080p frame through the engine.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/base/frame_record.h"
#include "engine/rotate_stage.h"
#include "engine_harness.h"

namespace {

using namespace enginetest;

// A YV12 picture of w x h with padded pitches and luma 0, 1, 2 ... row-major.
TestPicture Fixture(int w, int h) {
  // The 0xEE fill stays in every byte that the loops below don't write, the pitch padding among
  // them, so a test can tell whether a rotation wrote past the end of a row.
  TestPicture p = MakePicture(PIXEL_YV12, w, h, 0xEE, 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.Row(0, y)[x] = uint8_t(y * w + x);
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      // Both chroma planes step by the luma width per row, and the bases 100 and 200 keep the
      // planes apart: a 4x2 picture holds 0 to 7, then 100, 101, then 200, 201.
      p.Row(1, y)[x] = uint8_t(100 + y * w + x);
      p.Row(2, y)[x] = uint8_t(200 + y * w + x);
    }
  return p;
}

// Applies code-style orientation (mirror first, then quarter turns).
TestPicture Turn(const TestPicture& src, int steps, int mirror) {
  // An odd number of quarter turns exchanges width and height, so dst has to be allocated with the
  // two swapped.
  const bool odd = steps & 1;
  TestPicture dst = MakePicture(PIXEL_YV12, odd ? src.height : src.width,
                                odd ? src.width : src.height, 0xEE, 4);
  const VideoFormat sf = Format(PIXEL_YV12, src.width, src.height);
  const VideoFormat df = Format(PIXEL_YV12, dst.width, dst.height);
  // RotatePlanes takes mirror before steps, the reverse of this helper's own order. Both are ints,
  // so exchanging them would still compile.
  RotatePlanes(nullptr, src.desc, sf, dst.desc, df, mirror, steps);
  return dst;
}

// Copies the visible bytes and drops the pitch padding, so pictures with different pitches can be
// compared. The plane's dimensions are not part of the result.
std::vector<uint8_t> Plane(const TestPicture& p, int plane) {
  const int w = plane ? p.width / 2 : p.width, h = plane ? p.height / 2 : p.height;
  std::vector<uint8_t> bytes;
  for (int y = 0; y < h; ++y) bytes.insert(bytes.end(), p.Row(plane, y), p.Row(plane, y) + w);
  return bytes;
}

// Worked case, steps 1 with mirror -1: the rows 0123 / 4567 mirror to 3210 / 7654, and the
// clockwise turn reads each column from the bottom up, giving 73, 62, 51, 40. Steps 0 with mirror
// +1 is not in the table, as it leaves the picture as it is.
TEST(RotatePlanes, EveryTurnOnAFourByTwoFixture) {
  struct Case {
    int steps, mirror, width;
    std::vector<uint8_t> luma, cb;
  } cases[] = {
      {1, +1, 2, {4, 0, 5, 1, 6, 2, 7, 3}, {100, 101}},
      {2, +1, 4, {7, 6, 5, 4, 3, 2, 1, 0}, {101, 100}},
      {3, +1, 2, {3, 7, 2, 6, 1, 5, 0, 4}, {101, 100}},
      {0, -1, 4, {3, 2, 1, 0, 7, 6, 5, 4}, {101, 100}},
      {1, -1, 2, {7, 3, 6, 2, 5, 1, 4, 0}, {101, 100}},
      {2, -1, 4, {4, 5, 6, 7, 0, 1, 2, 3}, {100, 101}},
      {3, -1, 2, {0, 4, 1, 5, 2, 6, 3, 7}, {100, 101}},
  };
  const TestPicture src = Fixture(4, 2);
  for (const Case& c : cases) {
    const TestPicture out = Turn(src, c.steps, c.mirror);
    EXPECT_EQ(c.width, out.width);
    EXPECT_EQ(c.luma, Plane(out, 0)) << c.steps << " " << c.mirror;
    EXPECT_EQ(c.cb, Plane(out, 1)) << c.steps << " " << c.mirror;
    // The pitch padding stays untouched.
    EXPECT_EQ(0xEE, out.Row(0, 0)[out.width]);
  }
}

TEST(RotatePlanes, EveryCodeAtFullHdTurnsBackToUpright) {
  TestPicture upright = MakePicture(PIXEL_YV12, 1920, 1080, 0, 32);
  uint32_t state = 12345;
  // The fixed seed makes the noise repeatable. The top byte is used because the low bits of a
  // generator modulo 2^32 repeat after short periods.
  for (uint8_t& b : upright.memory) b = uint8_t((state = state * 1103515245u + 12345u) >> 24);
  for (int code = 1; code < 8; ++code) {
    const TestPicture turned = Turn(upright, code & 3, code >= 4 ? -1 : 1);
    EXPECT_EQ(code & 1 ? 1080 : 1920, turned.width) << code;
    // The way back is not simply the opposite number of steps. Code 1 needs 3, but code 5 (mirror,
    // then one turn) is a reflection and undoes itself, so its way back is again one step with a
    // mirror.
    const RotationTurn back = Rotation_Turn(code, 0);
    const TestPicture again = Turn(turned, back.steps, back.mirror);
    for (int plane = 0; plane < 3; ++plane)
      EXPECT_TRUE(Plane(upright, plane) == Plane(again, plane)) << "code " << code << " plane " << plane;
  }
}

TEST(RotationTurn, BringsEveryFrameCodeToEveryOutputCode) {
  // Spot values, mirrored frame codes included (a plain difference of turns
  // gets those wrong).
  struct Case {
    // Frame 5 to output 2 shows the trap: the turns differ by 1, yet undoing the mirror takes 3
    // steps and a mirror. Output code 9 lies outside 0 to 7 and counts as 0, so frame 3 needs one
    // more step; masking it to 1 would give 2 steps.
    int frame, output, steps, mirror;
  } cases[] = {
      {0, 1, 1, +1}, {0, 6, 2, -1}, {1, 1, 0, +1}, {1, 0, 3, +1}, {5, 0, 1, -1},
      {5, 2, 3, -1}, {4, 4, 0, +1}, {7, 5, 2, +1}, {3, 9, 1, +1},
  };
  for (const Case& c : cases) {
    const RotationTurn t = Rotation_Turn(c.frame, c.output);
    EXPECT_EQ(c.steps, t.steps) << c.frame << " -> " << c.output;
    EXPECT_EQ(c.mirror, t.mirror) << c.frame << " -> " << c.output;
  }
  // And the whole square: a frame oriented by code F, turned, looks like the
  // upright picture oriented by code O.
  const TestPicture upright = Fixture(4, 2);
  for (int f = 0; f < 8; ++f) {
    const TestPicture framed = Turn(upright, f & 3, f >= 4 ? -1 : 1);
    for (int o = 0; o < 8; ++o) {
      const RotationTurn t = Rotation_Turn(f, o);
      const TestPicture got = Turn(framed, t.steps, t.mirror);
      const TestPicture want = Turn(upright, o & 3, o >= 4 ? -1 : 1);
      // Plane drops the dimensions, but the eight orientations of this fixture give eight
      // different luma sequences, so equal bytes do mean equal orientation. Chroma alone could not
      // show that, since its two samples have only two orders.
      EXPECT_EQ(Plane(want, 0), Plane(got, 0)) << f << " -> " << o;
      EXPECT_EQ(Plane(want, 2), Plane(got, 2)) << f << " -> " << o;
    }
  }
}

int32_t Capture(void* context, FrameRecord* frame) {
  // The frame is kept, not released, so each test has to call Frame_Release on what it finds in
  // the vector.
  static_cast<std::vector<FrameRecord*>*>(context)->push_back(frame);
  return 0;
}

class RotateStageTest : public ::testing::Test {
 protected:
  RotateStageTest() : filter(Format(PIXEL_YV12, 64, 48)), engine(filter, Mode::kUnthreaded) {}
  void SetOutputRotation(int code) {
    VideoFormat out = Format(PIXEL_YV12, 64, 48, 0, code);
    ASSERT_EQ(0, Kvproc_SetOutput(engine, &out, nullptr));
  }
  FrameRecord* Frame(const GenerationFormat& format, int32_t rectX, int32_t rectW) {
    const BufferDescriptor* d = filter.NewInput(format.format, 0, 1, 0);
    FrameRecord* f = Frame_NewExternal(engine, FRAME_INPUT_SAMPLE, d, &format, nullptr);
    f->desc.flags |= BUFFER_RECT_VALID;
    f->desc.rectX = rectX;
    f->desc.rectY = 0;
    f->desc.rectWidth = rectW;
    f->desc.rectHeight = format.format.height;
    return f;
  }
  // Declared ahead of engine, which is built from it: members are constructed in this order and
  // destroyed in reverse, so the filter outlives the engine.
  FakeFilter filter;
  EngineHandle engine;
  std::vector<FrameRecord*> out;
};

TEST_F(RotateStageTest, QuarterTurnSwapsSizeAspectAndMargins) {
  SetOutputRotation(1);
  void* stage = RotStage_Create(engine, Capture, &out, 0);
  GenerationFormat gf = {Format(PIXEL_YV12, 64, 48), 7};
  gf.format.parX = 4;
  gf.format.parY = 3;
  RotStage_Process(stage, Frame(gf, 8, 40));  // margins: left 8, right 16
  ASSERT_EQ(1u, out.size());
  // This is a reference into the captured frame, so everything read through it comes before
  // Frame_Release.
  const VideoFormat& f = *out[0]->format;
  EXPECT_EQ(48, f.width);
  EXPECT_EQ(64, f.height);
  EXPECT_EQ(1, f.rotation);
  EXPECT_EQ(3, f.parX);  // the pixel turns with the picture
  EXPECT_EQ(4, f.parY);
  EXPECT_EQ(0, out[0]->desc.rectX);  // new left: the old bottom margin
  EXPECT_EQ(8, out[0]->desc.rectY);  // new top: the old left margin
  EXPECT_EQ(48, out[0]->desc.rectWidth);
  EXPECT_EQ(40, out[0]->desc.rectHeight);
  EXPECT_EQ(1, filter.Releases(0));  // the source went back at once
  Frame_Release(out[0]);
  RotStage_Destroy(stage);
}

TEST_F(RotateStageTest, MirrorSwapsSideMarginsAndUprightPassesUnchanged) {
  SetOutputRotation(4);
  void* stage = RotStage_Create(engine, Capture, &out, 0);
  GenerationFormat gf = {Format(PIXEL_YV12, 64, 48), 1};
  RotStage_Process(stage, Frame(gf, 8, 40));
  ASSERT_EQ(1u, out.size());
  // The old right margin, 64 - 8 - 40 = 16, becomes the left one.
  EXPECT_EQ(16, out[0]->desc.rectX);
  EXPECT_EQ(64, out[0]->format->width);
  Frame_Release(out[0]);
  RotStage_Destroy(stage);

  SetOutputRotation(0);
  stage = RotStage_Create(engine, Capture, &out, 0);
  gf.generation = 2;
  FrameRecord* same = Frame(gf, 8, 40);
  RotStage_Process(stage, same);
  // The vector still holds the pointer released above, so the count is 2 and the new frame sits at
  // index 1.
  ASSERT_EQ(2u, out.size());
  EXPECT_EQ(same, out[1]);  // no copy
  // One release is enough, because out[1] and same are the same frame.
  Frame_Release(out[1]);
  RotStage_Destroy(stage);
}

TEST(RotateThroughEngine, FullHdTurnedClockwise) {
  VideoFormat outFormat = Format(PIXEL_YV12, 1080, 1920, 0, 1);
  FakeFilter filter(outFormat);
  EngineHandle engine(filter, Mode::kThreaded, ENGINE_STAGE_ROTATION);
  ASSERT_EQ(0, Kvproc_SetOutput(engine, &outFormat, nullptr));
  const VideoFormat in = Format(PIXEL_YV12, 1920, 1080);
  ASSERT_EQ(0, Kvproc_SetInputFormat(engine, &in));
  BufferDescriptor d = *filter.NewInput(in, 0, 1000, 9);
  d.flags |= BUFFER_RECT_VALID;  // pillarbox: 240 either side
  d.rectX = 240;
  d.rectWidth = 1440;
  d.rectHeight = 1080;
  ASSERT_EQ(0, Kvproc_Receive(engine, &d));
  Kvproc_Drain(engine);  // the stages that hold a frame back give it up

  ASSERT_EQ(1u, filter.Delivered().size());
  const Output& o = *filter.Delivered()[0];
  EXPECT_EQ(0, o.stamped.rectX);  // now a letterbox
  EXPECT_EQ(240, o.stamped.rectY);
  EXPECT_EQ(1080, o.stamped.rectWidth);
  EXPECT_EQ(1440, o.stamped.rectHeight);
  // The source's top row is the rightmost column, read downwards.
  for (int x : {0, 1, 777, 1919}) EXPECT_EQ(uint8_t(x + 9), o.picture.Luma(1079, x)) << x;
  // A clockwise turn moves source pixel (x, y) to (1079 - y, x), so output (0, 0) is the source's
  // bottom left pixel. The input pattern is x + 3y + 9 modulo 256, here 3246, which wraps to 174.
  EXPECT_EQ(uint8_t(0 + 3 * 1079 + 9), o.picture.Luma(0, 0));
  // Chroma planes are 540 x 960.
  EXPECT_EQ(uint8_t(64 + 9), o.picture.Row(1, 959)[539]);
  filter.ExpectEveryInputReleasedOnce();
}

}  // namespace
