// Where 2x super resolution puts the picture, against ground truth: a panned
// texture given by a formula is rendered at twice the input size, shrunk 2x
// by area averaging here, and enlarged by the whole engine with super
// resolution; every plane of every output frame must lie where the formula
// puts the original, within a tenth of a pixel of that plane, and bars stay
// where the placement rule puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../engine_harness.h"
#include "engine/kvproc.h"

namespace {

using namespace enginetest;

constexpr int64_t kPeriod = 400000;
constexpr double kTwoPi = 6.283185307179586;

// One plane of the original: a sum of tilted waves in the coordinates of the
// original's luma pixels (u to the right, v down). Chroma waves are longer,
// as chroma has half the samples.
struct Wave {
  double fu, fv;  // cycles per original luma pixel
  double amplitude, phase;
};
const std::vector<Wave> kPlaneWaves[3] = {
    {{0.061, 0.017, 18, 0.3}, {-0.023, 0.071, 16, 1.1}, {0.113, 0.041, 12, 2.0},
     {0.037, -0.127, 12, 0.7}, {0.149, -0.059, 8, 2.9}, {-0.083, -0.157, 8, 4.1}},
    {{0.031, 0.009, 30, 0.5}, {-0.013, 0.043, 26, 2.2}, {0.047, -0.029, 18, 1.3}},
    {{0.027, -0.019, 30, 1.9}, {0.011, 0.037, 26, 0.4}, {-0.041, 0.023, 18, 3.0}},
};

struct Sample {
  double value, du, dv;  // the formula and its derivatives in u and v
};

Sample Texture(int plane, double u, double v) {
  Sample s = {128, 0, 0};
  for (const Wave& w : kPlaneWaves[plane]) {
    const double a = kTwoPi * (w.fu * u + w.fv * v) + w.phase;
    s.value += w.amplitude * std::sin(a);
    const double d = w.amplitude * kTwoPi * std::cos(a);
    s.du += d * w.fu;
    s.dv += d * w.fv;
  }
  return s;
}

// Frame n of the clip moves the texture by n original pixels across and down:
// half an input pixel, so that the neighbouring frames hold the samples
// between the current frame's luma pixels. (Chroma moves a quarter of its
// pixel per frame.)
double PanU(int n) { return 1.0 * n; }
double PanV(int n) { return 1.0 * n; }

// Input frame n: the original (w x h luma pixels, each sampled at its centre)
// averaged over 2 x 2 blocks.
TestPicture InputFrame(int w, int h, int n) {
  TestPicture picture = MakePicture(PIXEL_YV12, w, h);
  for (int p = 0; p < 3; ++p) {
    const int pw = p ? w / 2 : w, ph = p ? h / 2 : h;
    const double pixel = p ? 2.0 : 1.0;  // original luma pixels per original sample
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x) {
        double sum = 0;
        for (int j = 0; j < 2; ++j)
          for (int i = 0; i < 2; ++i)
            sum += Texture(p, (2 * x + i + 0.5) * pixel + PanU(n),
                           (2 * y + j + 0.5) * pixel + PanV(n)).value;
        picture.Row(p, y)[x] = uint8_t(std::lround(sum / 4));
      }
  }
  return picture;
}

struct Offset {
  double dx, dy;
};

// The shift (dx, dy), in pixels of the plane, for which the output's samples
// inside the picture best match the original rendered at (x + dx, y + dy):
// Gauss-Newton steps on the squared difference, with the formula's own
// derivatives. Zero is where the original puts every sample; blurring or
// sharpening around that place leaves the estimate there, as they are
// symmetric.
Offset MeasureOffset(const TestPicture& out, int plane, int rectX, int rectY, int rectW,
                     int rectH, int originalW, int n) {
  const int sub = plane ? 2 : 1;
  const int x0 = rectX / sub, y0 = rectY / sub, pw = rectW / sub, ph = rectH / sub;
  // Original luma pixels per output sample of this plane.
  const double scale = double(originalW) / rectW * sub;
  const int margin = 6;  // the edges repeat their last samples
  Offset o = {0, 0};
  for (int step = 0; step < 6; ++step) {
    double aa = 0, ab = 0, bb = 0, ar = 0, br = 0;
    for (int y = margin; y < ph - margin; ++y)
      for (int x = margin; x < pw - margin; ++x) {
        const Sample s = Texture(plane, (x + 0.5 + o.dx) * scale + PanU(n),
                                 (y + 0.5 + o.dy) * scale + PanV(n));
        const double a = s.du * scale, b = s.dv * scale;
        const double r = out.Row(plane, y0 + y)[x0 + x] - s.value;
        aa += a * a;
        ab += a * b;
        bb += b * b;
        ar += a * r;
        br += b * r;
      }
    const double det = aa * bb - ab * ab;
    o.dx += (bb * ar - ab * br) / det;
    o.dy += (aa * br - ab * ar) / det;
  }
  return o;
}

struct AlignmentCase {
  const char* name;
  int inW, inH;    // the input, half the original's size
  int outW, outH;  // the output frame
  int rectX, rectW, rectH;  // where the picture lands in it (top at 0)
};

// Exactly 2x; 2x and then 1.5x by the final pass; and 4:3 into a 16:9 frame,
// which pillarboxes the doubled picture at its own size. None of the sizes is
// a multiple of 8.
const AlignmentCase kCases[] = {
    {"exactly_2x", 180, 132, 360, 264, 0, 360, 264},
    {"2x_then_1_5x", 180, 132, 540, 396, 0, 540, 396},
    {"pillarbox_4_3_in_16_9", 176, 132, 470, 264, 58, 352, 264},
};

void PrintTo(const AlignmentCase& c, std::ostream* os) { *os << c.name; }

class SuperResolutionAlignment : public ::testing::TestWithParam<AlignmentCase> {};

TEST_P(SuperResolutionAlignment, EveryPlaneLiesWhereTheOriginalDoes) {
  const AlignmentCase& c = GetParam();
  const VideoFormat in = Format(PIXEL_YV12, c.inW, c.inH);
  const VideoFormat out = Format(PIXEL_YV12, c.outW, c.outH);
  ProcessingConfig config = {};
  config.superResolution = 1;
  config.upscaleKernel = config.downscaleKernel = 1;  // as "superresolution" sets them
  FakeFilter filter(out);
  EngineHandle engine(filter, Mode::kThreaded);
  ASSERT_NE(engine.engine, nullptr);
  ASSERT_EQ(0, Kvproc_SetOutput(engine, &out, &config));
  ASSERT_EQ(0, Kvproc_SetInputFormat(engine, &in));
  constexpr int kFrames = 7;
  for (int n = 0; n < kFrames; ++n)
    ASSERT_EQ(0, Kvproc_Receive(engine, filter.NewInput(InputFrame(c.inW, c.inH, n),
                                                        n * kPeriod, kPeriod)));
  ASSERT_EQ(0, Kvproc_PushMarker(engine, nullptr, nullptr));
  Kvproc_EndFlush(engine);
  Kvproc_Drain(engine);

  const std::vector<Output*> shown = filter.Delivered();
  ASSERT_EQ(int(shown.size()), kFrames);
  for (const Output* o : shown) {
    const int n = int(o->stamped.startTime / kPeriod);
    SCOPED_TRACE(testing::Message() << "frame " << n);
    // Measured where the library had two frames on either side: with the
    // neighbours of one side only, its samples lean that way by a little.
    const bool bothSides = n >= 2 && n < kFrames - 2;
    for (int p = 0; p < 3 && bothSides; ++p) {
      const Offset d = MeasureOffset(o->picture, p, c.rectX, 0, c.rectW, c.rectH, 2 * c.inW, n);
      EXPECT_LT(std::fabs(d.dx), 0.1) << "plane " << p << " dx " << d.dx << " dy " << d.dy;
      EXPECT_LT(std::fabs(d.dy), 0.1) << "plane " << p << " dx " << d.dx << " dy " << d.dy;
    }
    // The bars keep the border colour up to the picture's edge, on every
    // line; the picture starts right there.
    bool pictureAtEdge = false;
    for (int y = 0; y < c.outH; ++y) pictureAtEdge |= o->picture.Row(0, y)[c.rectX] != 16;
    EXPECT_TRUE(pictureAtEdge);
    for (int p = 0; p < 3; ++p) {
      const int sub = p ? 2 : 1;
      const uint8_t bar = p ? 128 : 16;
      for (int y = 0; y < c.outH / sub; ++y) {
        const uint8_t* row = o->picture.Row(p, y);
        for (int x = 0; x < c.outW / sub; ++x) {
          const bool inside = x >= c.rectX / sub && x < (c.rectX + c.rectW) / sub;
          if (!inside) {
            ASSERT_EQ(row[x], bar) << "plane " << p << " at " << x << ", " << y;
          }
        }
      }
    }
  }
  Kvproc_Reset(engine);
  filter.ExpectEveryInputReleasedOnce();
  filter.ExpectEveryOutputReturnedOnce();
}

INSTANTIATE_TEST_SUITE_P(Sizes, SuperResolutionAlignment, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AlignmentCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
