// The three scaling passes inside the engine: placement of the picture on the
// output frame with its bars, and the resampler kept per geometry.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/border_color.h"
#include "engine/base/frame_record.h"
#include "engine/scale_stage.h"
#include "platform/sync/work_pool.h"
#include "engine_harness.h"

namespace {

using namespace enginetest;

constexpr int64_t kDur = 1080000;

// The expected rectangle follows from fitting the picture's shape into the output. For the
// letterbox, 480x270 scaled to a width of 160 is 90 high, and half of the remaining 30 lines is
// 15, which is lowered to the even 14. The bars are therefore 14 lines above and 16 below. An odd
// offset would make one 4:2:0 chroma row serve both bar and picture.
struct Placement {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits and underscores.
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

// Copies the four bytes out with memcpy, which avoids an unaligned or wrongly typed read through
// the byte pointer.
uint32_t Pixel32(const TestPicture& p, int x, int y) {
  uint32_t v;
  std::memcpy(&v, p.Row(0, y) + 4 * x, 4);
  return v;
}

// The right and bottom edges are exclusive, so x = rectX + rectW already belongs to the bar.
bool InRect(const Placement& c, int x, int y) {
  return x >= c.rectX && x < c.rectX + c.rectW && y >= c.rectY && y < c.rectY + c.rectH;
}

class ScalePlacementThroughEngine : public ::testing::TestWithParam<Placement> {};

// Runs one frame through a new filter and engine for each output format, then compares single
// pixels just inside and just outside the expected rectangle. A new engine per format keeps the
// delivered count at 1 and the release checks separate.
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
    // The colour is set even when borderOn is false, so those cases also show that it is ignored
    // and the bars come out black.
    config.borderColor = 0xFF2060A0u;
    FakeFilter filter(out);
    EngineHandle engine(filter, Mode::kThreaded);
    ASSERT_EQ(0, Kvproc_SetOutput(engine, &out, &config));
    const VideoFormat in = Format(PIXEL_YV12, c.inW, c.inH);
    ASSERT_EQ(0, Kvproc_SetInputFormat(engine, &in));
    // A flat grey picture: whatever the kernel, the picture stays 100 inside.
    const BufferDescriptor* desc = filter.NewInput(in, 0, kDur, 0);
    // Only luma is made flat; chroma keeps the pattern from NewInput. That is why the checks below
    // compare chroma in the bars but not inside the picture. Going row by row with lumaPitch
    // leaves the padding alone.
    for (int y = 0; y < c.inH; ++y) std::memset(desc->plane0 + desc->lumaPitch * y, 100, c.inW);
    ASSERT_EQ(0, Kvproc_Receive(engine, desc));
    ASSERT_EQ(0, Kvproc_PushMarker(engine, nullptr, nullptr));
    Kvproc_EndFlush(engine);
    Kvproc_Drain(engine);  // the frame-rate stage keeps the last frame across end of stream
    ASSERT_EQ(1u, filter.Delivered().size());
    const Output& o = *filter.Delivered()[0];

    // Video black in limited range, the expected bar colour without a border. With one, the
    // configured RGB colour is converted and replaces all three values.
    uint8_t yuv[3] = {16, 128, 128};
    if (oc.borderOn) ASSERT_EQ(0, BorderColour_ToYuv(config.borderColor, yuv));
    // The two frame corners, one pixel beyond each side of the rectangle, its first and last
    // pixel, and the centre. An offset or size that is wrong by one makes one of the edge probes
    // land on the wrong side.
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
      // Where the picture touches the frame's edge, the probe beyond it is off the frame: the
      // pillarbox gives y = -1 and y = 270, and the stretched picture has no bars on any side.
      if (x < 0 || y < 0 || x >= c.outW || y >= c.outH) continue;
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const bool inside = InRect(c, x, y);
      // The mask leaves out the top byte, so only the three colour bytes are compared. Inside the
      // picture the exact colour depends on the patterned chroma, so the test asks only that it
      // differs from the border colour.
      if (oc.code == PIXEL_RGB32) {
        if (inside)
          EXPECT_NE(Pixel32(o.picture, x, y) & 0xFFFFFF, config.borderColor & 0xFFFFFF);
        else
          EXPECT_EQ(Pixel32(o.picture, x, y) & 0xFFFFFF, oc.borderOn ? config.borderColor & 0xFFFFFF : 0u);
        continue;
      }
      EXPECT_EQ(o.picture.Luma(x, y), inside ? 100 : yuv[0]);
      const uint8_t* crow = o.picture.Row(1, y / 2);
      // NV12 interleaves U and V in one plane, so x is rounded down to its pair: x = 61 reads U at
      // byte 60 and V at byte 61. YV12 has a plane for each, indexed by x / 2.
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
  EngineHandle engine;
  ScaleStage* stage = nullptr;
  // Neither keeps nor releases the frame, so it suits only tests that call ScaleStage_Resample on
  // descriptors. Tests that push frames through a stage use Collected instead.
  static int32_t Sink(void*, FrameRecord*) { return 0; }
  explicit DirectStage(Mode mode = Mode::kUnthreaded, int32_t outW = 64, int32_t outH = 48)
      : engine(filter, mode) {
    const VideoFormat out = Format(PIXEL_YV12, outW, outH);
    // No configuration is passed here; a test that needs one calls Kvproc_SetOutput again on the
    // engine after construction.
    EXPECT_EQ(0, Kvproc_SetOutput(engine, &out, nullptr));
    stage = static_cast<ScaleStage*>(ScaleStage_Create(engine, Sink, nullptr, 0));
  }
  // The destructor's body runs before the members are destroyed, so the stage goes while its
  // engine still exists.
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
    // The subtraction and division bind tighter than &, so this is the centred offset rounded down
    // to even: a target width of 48 gives 8, and a height of 36 gives 6 on the next line.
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
  // Only the key is compared after this call. A rebuilt resampler may be given the address of the
  // one it replaced, so a pointer comparison could not prove a rebuild.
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
  // The direction comes from the rectangles, not from the frame sizes, which are both 64x48. Width
  // goes from 32 to 64 and takes the upscale code 3 in key[6]; height goes from 48 to 40 and takes
  // the downscale code 1 in key[7].
  src.desc.rectWidth = 32;   // grows horizontally
  src.desc.rectHeight = 48;  // keeps its height
  dst.desc.rectWidth = 64;
  dst.desc.rectHeight = 40;  // shrinks vertically
  dst.desc.rectY = 4;
  ASSERT_EQ(0, ScaleStage_Resample(s.stage, &src.desc, &out, &dst.desc, &out));
  EXPECT_EQ(3, s.stage->key[6]);
  EXPECT_EQ(1, s.stage->key[7]);
}

// A threaded engine's stage scales in bands on its pool; an unthreaded one
// in one band. Both write the same bytes, bars included, whichever kernels,
// directions and odd band heights the geometry gives.
TEST(ScaleStageBands, BandedFramesHaveTheBytesOfOneBand) {
  struct Job {
    // inW x inH is the source frame and cw x ch the part of it that is used; outW x outH is the
    // output frame and tw x th the part that the picture fills.
    int32_t inW, inH, cw, ch, outW, outH, tw, th, kernel;
  };
  const Job jobs[] = {
      {128, 96, 128, 96, 250, 142, 250, 142, 3},  // enlarging, Lanczos-3
      {250, 142, 250, 142, 98, 62, 98, 62, 2},    // shrinking, Mitchell
      {96, 80, 90, 78, 170, 130, 150, 110, 2},    // crop, bars, Mitchell up
      {160, 90, 160, 90, 160, 58, 160, 46, 4},    // height only, spline36
      {70, 302, 70, 302, 38, 38, 22, 38, 1},      // few rows per band
  };
  for (const Job& j : jobs) {
    SCOPED_TRACE(testing::Message() << j.cw << "x" << j.ch << " -> " << j.tw << "x" << j.th);
    ProcessingConfig config = {};
    config.upscaleKernel = config.downscaleKernel = j.kernel;
    config.borderOn = 1;
    config.borderColor = 0xFF2060A0u;
    const VideoFormat out = Format(PIXEL_YV12, j.outW, j.outH);
    const VideoFormat inFormat = Format(PIXEL_YV12, j.inW, j.inH);
    TestPicture src = MakePicture(PIXEL_YV12, j.inW, j.inH, 0);
    uint32_t seed = 25;
    for (uint8_t& b : src.memory) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 23);
    // The crop is centred on an even offset: for 90 of 96 columns, half of 6 is 3, which becomes
    // 2.
    src.desc.rectX = (j.inW - j.cw) / 2 & ~1;
    src.desc.rectY = (j.inH - j.ch) / 2 & ~1;
    src.desc.rectWidth = j.cw;
    src.desc.rectHeight = j.ch;
    std::vector<uint8_t> results[2];
    for (int threaded = 0; threaded < 2; ++threaded) {
      DirectStage s(threaded ? Mode::kThreaded : Mode::kUnthreaded, j.outW, j.outH);
      ASSERT_EQ(0, Kvproc_SetOutput(s.engine, &out, &config));
      // Both runs start from the same zero fill and the whole memory is compared, so a difference
      // in the bars or the pitch padding shows as well.
      TestPicture dst = MakePicture(PIXEL_YV12, j.outW, j.outH, 0);
      dst.desc.rectX = (j.outW - j.tw) / 2 & ~1;
      dst.desc.rectY = (j.outH - j.th) / 2 & ~1;
      dst.desc.rectWidth = j.tw;
      dst.desc.rectHeight = j.th;
      ASSERT_EQ(0, ScaleStage_Resample(s.stage, &src.desc, &inFormat, &dst.desc, &out));
      const int32_t threads = ka::WorkPool_DefaultThreads();
      // On a machine whose pool has one thread, the threaded stage also uses a single band, so the
      // expected count depends on the pool and not on the mode alone.
      EXPECT_EQ(s.stage->bandCount, threaded && threads > 1 ? ScaleStage_BandsForThreads(threads) : 1);
      results[threaded] = dst.memory;
    }
    // Comparing inside EXPECT_TRUE keeps a failure from printing both pictures byte by byte.
    EXPECT_TRUE(results[0] == results[1]);
  }
}

// Frames handed on by a stage under test: their formats, then released.
struct Collected {
  std::vector<VideoFormat> formats;
  static int32_t Sink(void* self, FrameRecord* frame) {
    // The format is copied by value before the release, since frame->format must not be read once
    // the frame has been given up.
    static_cast<Collected*>(self)->formats.push_back(*frame->format);
    Frame_Release(frame);
    return 0;
  }
};

TEST(ScaleStageFormat, FollowsTheFrameSizeWithinOneGeneration) {
  // Interlaced frames of two heights under one generation word, as a pass
  // that scales only some frames hands them on: each output frame's format
  // must follow its own source, not the first frame of the generation.
  FakeFilter filter(Format(PIXEL_YV12, 704, 480));
  EngineHandle engine(filter, Mode::kUnthreaded);
  VideoFormat out = Format(PIXEL_YV12, 704, 480);
  out.parX = out.parY = 0;  // stretch
  ProcessingConfig config = {};
  config.deintMethod = 2;
  ASSERT_EQ(0, Kvproc_SetOutput(engine, &out, &config));
  Collected sink;
  ScaleStage* stage = static_cast<ScaleStage*>(ScaleStage_Create(engine, Collected::Sink, &sink, 0));
  ASSERT_NE(nullptr, stage);
  GenerationFormat tall = {Format(PIXEL_YV12, 1920, 1080), 7};
  GenerationFormat short_ = {Format(PIXEL_YV12, 1920, 540), 7};
  // Going back to the tall format after the short one also catches a format that is refreshed once
  // and then kept. All three share generation 7, so the generation alone cannot tell them apart.
  for (GenerationFormat* g : {&tall, &short_, &tall}) {
    int32_t error = 0;
    FrameRecord* frame = Frame_New(engine, FRAME_POOLED, nullptr, g, &error);
    ASSERT_NE(nullptr, frame);
    frame->desc.fieldMode = FIELD_TOP_FIRST;
    ASSERT_EQ(0, ScaleStage_ProcessPre(stage, frame));
  }
  ScaleStage_Destroy(stage);
  ASSERT_EQ(3u, sink.formats.size());
  // This pass narrows the field-flagged frames from 1920 to 704 but leaves their height alone, so
  // the heights are those of the sources and not the output's 480.
  const int32_t heights[] = {1080, 540, 1080};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(704, sink.formats[i].width) << i;
    EXPECT_EQ(heights[i], sink.formats[i].height) << i;
  }
}

TEST(ScaleStageFormat, QuarterTurnAheadKeepsThePixelShapeTurnedBack) {
  // A 2:1 output pixel, turned by 90 degrees later in the chain: the frames
  // the down-scale makes in their own orientation carry 1:2.
  FakeFilter filter(Format(PIXEL_YV12, 360, 640));
  EngineHandle engine(filter, Mode::kUnthreaded, ENGINE_STAGE_ROTATION);
  VideoFormat out = Format(PIXEL_YV12, 360, 640, 0, 1);
  out.parX = 2;
  out.parY = 1;
  ASSERT_EQ(0, Kvproc_SetOutput(engine, &out, nullptr));
  Collected sink;
  ScaleStage* stage = static_cast<ScaleStage*>(ScaleStage_Create(engine, Collected::Sink, &sink, 0));
  ASSERT_NE(nullptr, stage);
  GenerationFormat wide = {Format(PIXEL_YV12, 1920, 1080), 3};
  int32_t error = 0;
  FrameRecord* frame = Frame_New(engine, FRAME_POOLED, nullptr, &wide, &error);
  ASSERT_NE(nullptr, frame);
  ASSERT_EQ(0, ScaleStage_ProcessMid(stage, frame));
  ScaleStage_Destroy(stage);
  ASSERT_EQ(1u, sink.formats.size());
  // Before the turn, the 360x640 output is a space 640 wide and 360 high with 1:2 pixels. A 16:9
  // picture 640 pixels wide needs a height of 360 units, and at two units per line that is 180
  // lines.
  EXPECT_EQ(640, sink.formats[0].width);
  EXPECT_EQ(180, sink.formats[0].height);
  EXPECT_EQ(1, sink.formats[0].parX);
  EXPECT_EQ(2, sink.formats[0].parY);
}

}  // namespace
