// The frame-rate stage with both interpolators that the engine links, over
// the frame layouts that reach it: the filter's padded planar rows, tight rows
// of an odd width, odd heights. Two identical textured frames come out
// unchanged half way between them, luma and chroma; a still scene whose
// colours change comes out as a blend of its two pictures.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <string>

#include "engine/frc_interpolators.h"
#include "engine/frc_stage.h"
#include "engine/base/frame_record.h"
#include "stage_harness.h"

using namespace stagetest;

namespace {

constexpr int64_t k25 = 1080000, h25 = k25 / 2;
constexpr int32_t kMotionCompensated = 2, kHighQuality = 3;

struct Layout {
  const char* name;
  int width, height;
  int lumaPitch, chromaPitch;  // 0: the pooled layout
};

const Layout kLayouts[] = {
    {"pooled", 96, 64, 0, 0},
    {"padded_rows", 322, 64, 324, 164},
    {"padded_rows_odd_height", 322, 65, 324, 164},
    {"tight_odd_width", 97, 64, 97, 49},
    {"tight_odd_width_odd_height", 97, 63, 97, 49},
    {"odd_width_even_pitch", 77, 48, 78, 39},
    // Below what "motioncompensated" interpolates: its frames are repeated.
    {"tight_odd_width_small", 77, 45, 77, 39},
};

bool Repeated(int32_t method, const Layout& l) {
  return method == kMotionCompensated && (l.width < TWEENER_MIN_WIDTH || l.height < TWEENER_MIN_HEIGHT);
}

int Luma(int x, int y) {
  return 128 + static_cast<int>(lround(50 * sin(x * 0.31 + 0.2 * y) + 40 * cos(y * 0.27 - 0.1 * x)));
}
int ChromaU(int x, int y) { return Luma(2 * x + 5, 2 * y) / 2 + 60; }
int ChromaV(int x, int y) { return Luma(2 * y, 2 * x + 3) / 2 + 70; }

// The textured picture, its chroma lifted by `lift`, in the layout.
FrameRecord* Painted(KvprocEngine* engine, const TestFormat& format, const Layout& l, int tag, int64_t start,
                     int lift) {
  FrameRecord* f = PictureFrame(engine, format, {tag, start, k25}, uint32_t(tag));
  if (!f) return nullptr;
  BufferDescriptor& d = f->desc;
  if (l.lumaPitch) {
    d.lumaPitch = l.lumaPitch;  // inside the pooled buffer, whose rows are longer
    d.chromaPitch = l.chromaPitch;
  }
  for (int y = 0; y < l.height; ++y)
    for (int x = 0; x < l.width; ++x) d.plane0[y * d.lumaPitch + x] = uint8_t(Luma(x, y));
  for (int y = 0; y < (l.height + 1) / 2; ++y)
    for (int x = 0; x < (l.width + 1) / 2; ++x) {
      d.plane1[y * d.chromaPitch + x] = uint8_t(ChromaU(x, y) + lift);
      d.plane2[y * d.chromaPitch + x] = uint8_t(ChromaV(x, y) + lift);
    }
  return f;
}

// b + floor((a - b) w / 256): a the earlier sample, b the later one, w the
// earlier picture's weight at the output's time.
int Blend(int a, int b, int w) {
  const int d = (a - b) * w;
  return b + (d >= 0 ? d / 256 : -((-d + 255) / 256));
}

struct Off {
  int luma = 0;     // luma samples other than the (still) picture's
  int chroma = 0;   // chroma samples other than the blend
  int outside = 0;  // chroma samples outside the range of the two pictures' samples
};

// Samples of f against the picture whose later frame has its chroma lifted
// by `lift`, blended with weight w (w 256: the picture itself).
Off Compare(const FrameRecord* f, const Layout& l, int lift, int w) {
  Off off;
  const BufferDescriptor& d = f->desc;
  for (int y = 0; y < l.height; ++y)
    for (int x = 0; x < l.width; ++x) off.luma += d.plane0[y * d.lumaPitch + x] != Luma(x, y);
  for (int y = 0; y < (l.height + 1) / 2; ++y)
    for (int x = 0; x < (l.width + 1) / 2; ++x)
      for (int k = 1; k <= 2; ++k) {
        const int a = k == 1 ? ChromaU(x, y) : ChromaV(x, y);
        const int got = (k == 1 ? d.plane1 : d.plane2)[y * d.chromaPitch + x];
        off.chroma += got != Blend(a, a + lift, w);
        off.outside += got < std::min(a, a + lift) || got > std::max(a, a + lift);
      }
  return off;
}

// The picture half way between two frames of the layout, the later one with
// its chroma lifted by `lift`, from a stage doubling 25 to 50 fps, against
// the blend with weight w. False when the stage gave no such picture.
bool HalfWay(int32_t method, int32_t threaded, const Layout& l, int lift, int w, Off* off, int32_t* error) {
  TestEngine engine(threaded);
  Capture capture;
  capture.keep = true;
  void* stage = FrcStage_Create(engine.get(), Capture::Deliver, &capture, 0);
  if (!stage) return false;
  engine.config().frcMethod = method;
  engine.config().frameRateNum = 50;
  engine.config().frameRateDen = 1;
  TestFormat format(l.width, l.height);
  FrcStage_Process(stage, Painted(engine.get(), format, l, 1, 0, 0));
  FrcStage_Process(stage, Painted(engine.get(), format, l, 2, k25, lift));
  FrcStage_Process(stage, Marker(engine.get(), format, FRAME_END_OF_STREAM));
  FrcStage_EndFlush(stage);
  *error = engine.get()->stageError.load();
  bool found = false;
  for (const FrameRecord* f : capture.kept())
    if (f->desc.plane0 && f->desc.startTime == h25 && !found) {
      found = true;
      *off = Compare(f, l, lift, w);
    }
  capture.ReleaseKept();
  FrcStage_Destroy(stage);
  return found;
}

class FrcLayoutsTest : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override { Frc_SetInterpolators(nullptr); }
};

TEST_P(FrcLayoutsTest, IdenticalFramesComeOutUnchanged) {
  for (const Layout& l : kLayouts)
    for (int32_t method : {kMotionCompensated, kHighQuality}) {
      SCOPED_TRACE(std::string(l.name) + (method == kHighQuality ? " motioncompensated_hq" : " motioncompensated"));
      int32_t error = -1;
      Off off;
      EXPECT_TRUE(HalfWay(method, GetParam(), l, 0, 256, &off, &error));
      EXPECT_EQ(error, 0);
      EXPECT_EQ(off.luma, 0);
      EXPECT_EQ(off.chroma, 0);
    }
}

// The luma stands still while the colours change: "motioncompensated" finds
// no motion and gives the plain time blend of the chroma; "motioncompensated_hq"
// builds its chroma from predictions of either picture and their average, so
// each of its samples lies between the two pictures' samples.
TEST_P(FrcLayoutsTest, StillSceneWithChangingColoursIsABlend) {
  // Phase and denominator in 4096-tick units, and the earlier picture's weight
  // at that fraction of 256.
  const int w = 256 - int((h25 >> 12) * 256 / (k25 >> 12));
  for (const Layout& l : kLayouts)
    for (int32_t method : {kMotionCompensated, kHighQuality}) {
      SCOPED_TRACE(std::string(l.name) + (method == kHighQuality ? " motioncompensated_hq" : " motioncompensated"));
      int32_t error = -1;
      Off off;
      // A repeat half way through a frame shows that frame.
      EXPECT_TRUE(HalfWay(method, GetParam(), l, 6, Repeated(method, l) ? 256 : w, &off, &error));
      EXPECT_EQ(error, 0);
      EXPECT_EQ(off.luma, 0);
      EXPECT_EQ(off.outside, 0);
      if (method == kMotionCompensated) EXPECT_EQ(off.chroma, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, FrcLayoutsTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return info.param ? "Threaded" : "Unthreaded";
                         });

}  // namespace
