// The three scaling passes inside the engine: placement of the picture on the
// output frame with its bars, and the resampler kept per geometry.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/border_colour.h"
#include "engine/scale_stage.h"
#include "engine_harness.h"

namespace {

using namespace enginetest;

constexpr int64_t kDur = 1080000;

struct Placement {
  const char* name;
  int32_t inW, inH;
  int32_t outW, outH, outParX, outParY;
  double zoom;
  int32_t rectX, rectY, rectW, rectH;  // where the picture lands
};

// 4:3 into 16:9 pillarboxes, 16:9 into 4:3 letterboxes, zoom 1 crops to fill,
// a 0:0 output aspect stretches.
const Placement kPlacements[] = {
    {"pillarbox", 160, 120, 480, 270, 1, 1, 0.0, 60, 0, 360, 270},
    {"letterbox", 480, 270, 160, 120, 1, 1, 0.0, 0, 14, 160, 90},
    {"zoom_crop", 160, 120, 480, 270, 1, 1, 1.0, 0, 0, 480, 270},
    {"stretch", 160, 120, 480, 270, 0, 0, 0.0, 0, 0, 480, 270},
};

struct OutputCase {
  int32_t code;
  bool borderOn;
};

uint32_t Pixel32(const TestPicture& p, int x, int y) {
  uint32_t v;
  std::memcpy(&v, p.Row(0, y) + 4 * x, 4);
  return v;
}

bool InRect(const Placement& c, int x, int y) {
  return x >= c.rectX && x < c.rectX + c.rectW && y >= c.rectY && y < c.rectY + c.rectH;
}

class ScalePlacementThroughEngine : public ::testing::TestWithParam<Placement> {};

TEST_P(ScalePlacementThroughEngine, PictureAndBarsInEveryOutputFormat) {
  const Placement& c = GetParam();
  const OutputCase outputs[] = {{PIXEL_YV12, false}, {PIXEL_NV12, false}, {PIXEL_NV12, true},
                                {PIXEL_RGB32, false}, {PIXEL_RGB32, true}};
  for (const OutputCase& oc : outputs) {
    SCOPED_TRACE(testing::Message() << "code " << oc.code << " border " << oc.borderOn);
    VideoFormat out = Format(oc.code, c.outW, c.outH);
    out.parX = c.outParX;
    out.parY = c.outParY;
    ProcessingConfig config = {};
    config.zoom = c.zoom;
    config.downscaleKernel = config.upscaleKernel = 3;
    config.borderOn = oc.borderOn;
    config.borderColor = 0xFF2060A0u;
    FakeFilter filter(out);
    EngineHandle engine(filter, Mode::kThreaded);
    ASSERT_EQ(0, Kvproc_SetOutput(engine, &out, &config));
    const VideoFormat in = Format(PIXEL_YV12, c.inW, c.inH);
    ASSERT_EQ(0, Kvproc_SetInputFormat(engine, &in));
    // A flat grey picture: whatever the kernel, the picture stays 100 inside.
    const BufferDescriptor* desc = filter.NewInput(in, 0, kDur, 0);
    for (int y = 0; y < c.inH; ++y) std::memset(desc->plane0 + desc->lumaPitch * y, 100, c.inW);
    ASSERT_EQ(0, Kvproc_Receive(engine, desc));
    ASSERT_EQ(0, Kvproc_PushMarker(engine, nullptr, nullptr));
    Kvproc_EndFlush(engine);
    Kvproc_Drain(engine);  // the frame-rate stage keeps the last frame across end of stream
    ASSERT_EQ(1u, filter.Delivered().size());
    const Output& o = *filter.Delivered()[0];

    uint8_t yuv[3] = {16, 128, 128};
    if (oc.borderOn) ASSERT_EQ(0, BorderColour_ToYuv(config.borderColor, yuv));
    const int probes[][2] = {{0, 0},
                             {c.outW - 1, c.outH - 1},
                             {c.rectX - 1, c.outH / 2},
                             {c.rectX + c.rectW, c.outH / 2},
                             {c.outW / 2, c.rectY - 1},
                             {c.outW / 2, c.rectY + c.rectH},
                             {c.rectX, c.rectY},
                             {c.rectX + c.rectW - 1, c.rectY + c.rectH - 1},
                             {c.outW / 2, c.outH / 2}};
    for (const auto& p : probes) {
      const int x = p[0], y = p[1];
      if (x < 0 || y < 0 || x >= c.outW || y >= c.outH) continue;
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const bool inside = InRect(c, x, y);
      if (oc.code == PIXEL_RGB32) {
        if (inside)
          EXPECT_NE(Pixel32(o.picture, x, y) & 0xFFFFFF, config.borderColor & 0xFFFFFF);
        else
          EXPECT_EQ(Pixel32(o.picture, x, y) & 0xFFFFFF, oc.borderOn ? config.borderColor & 0xFFFFFF : 0u);
        continue;
      }
      EXPECT_EQ(o.picture.Luma(x, y), inside ? 100 : yuv[0]);
      const uint8_t* crow = o.picture.Row(1, y / 2);
      const uint8_t u = oc.code == PIXEL_NV12 ? crow[(x / 2) * 2] : crow[x / 2];
      const uint8_t v = oc.code == PIXEL_NV12 ? crow[(x / 2) * 2 + 1] : o.picture.Row(2, y / 2)[x / 2];
      if (!inside) {
        EXPECT_EQ(u, yuv[1]);
        EXPECT_EQ(v, yuv[2]);
      }
    }
    filter.ExpectEveryInputReleasedOnce();
    filter.ExpectEveryOutputReturnedOnce();
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, ScalePlacementThroughEngine, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

// Drives one stage directly, on an engine that supplies the configuration.
struct DirectStage {
  FakeFilter filter{Format(PIXEL_YV12, 64, 48)};
  EngineHandle engine{filter, Mode::kUnthreaded};
  ScaleStage* stage = nullptr;
  static int32_t Sink(void*, FrameRecord*) { return 0; }
  DirectStage() {
    const VideoFormat out = Format(PIXEL_YV12, 64, 48);
    EXPECT_EQ(0, Kvproc_SetOutput(engine, &out, nullptr));
    stage = static_cast<ScaleStage*>(ScaleStage_Create(engine, Sink, nullptr, 0));
  }
  ~DirectStage() { ScaleStage_Destroy(stage); }
};

TEST(ScaleStageResampler, KeptWhileTheGeometryHoldsAndRebuiltWhenItChanges) {
  DirectStage s;
  ASSERT_NE(nullptr, s.stage);
  TestPicture src = MakePicture(PIXEL_YV12, 128, 96, 50);
  TestPicture dst = MakePicture(PIXEL_YV12, 64, 48, 0);
  const VideoFormat srcFormat = Format(PIXEL_YV12, 128, 96);
  const VideoFormat dstFormat = Format(PIXEL_YV12, 64, 48);
  auto run = [&](int32_t cw, int32_t ch, int32_t tw, int32_t th) {
    src.desc.rectX = src.desc.rectY = 0;
    src.desc.rectWidth = cw;
    src.desc.rectHeight = ch;
    dst.desc.rectX = (64 - tw) / 2 & ~1;
    dst.desc.rectY = (48 - th) / 2 & ~1;
    dst.desc.rectWidth = tw;
    dst.desc.rectHeight = th;
    return ScaleStage_Resample(s.stage, &src.desc, &srcFormat, &dst.desc, &dstFormat);
  };
  ASSERT_EQ(0, run(128, 96, 64, 48));
  ResamplerHandle* first = s.stage->resampler;
  ASSERT_NE(nullptr, first);
  ASSERT_EQ(0, run(128, 96, 64, 48));
  EXPECT_EQ(first, s.stage->resampler);
  EXPECT_EQ(64, s.stage->key[4]);
  ASSERT_EQ(0, run(128, 96, 48, 36));  // a new target size
  EXPECT_EQ(48, s.stage->key[4]);
  EXPECT_EQ(36, s.stage->key[5]);
  // A geometry the resampler refuses leaves no resampler and reports -5.
  EXPECT_EQ(-5, run(128, 96, 0, 36));
  EXPECT_EQ(nullptr, s.stage->resampler);
  EXPECT_EQ(0, run(128, 96, 64, 48));  // and the next frame tries again
  EXPECT_NE(nullptr, s.stage->resampler);
}

TEST(ScaleStageResampler, KernelCodesFollowTheDirectionOfEachAxis) {
  DirectStage s;
  ProcessingConfig config = {};
  config.upscaleKernel = 3;
  config.downscaleKernel = 1;
  const VideoFormat out = Format(PIXEL_YV12, 64, 48);
  ASSERT_EQ(0, Kvproc_SetOutput(s.engine, &out, &config));
  TestPicture src = MakePicture(PIXEL_YV12, 64, 48, 50);
  TestPicture dst = MakePicture(PIXEL_YV12, 64, 48, 0);
  src.desc.rectWidth = 32;   // grows horizontally
  src.desc.rectHeight = 48;  // keeps its height
  dst.desc.rectWidth = 64;
  dst.desc.rectHeight = 40;  // shrinks vertically
  dst.desc.rectY = 4;
  ASSERT_EQ(0, ScaleStage_Resample(s.stage, &src.desc, &out, &dst.desc, &out));
  EXPECT_EQ(3, s.stage->key[6]);
  EXPECT_EQ(1, s.stage->key[7]);
}

}  // namespace
