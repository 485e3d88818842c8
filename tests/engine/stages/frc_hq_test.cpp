// The frame-rate stage with the high-quality interpolator that the engine
// links: a pair after a drain starts from its own frames, never from the
// copy of the frame that the drain interpolated towards itself.
#include <gtest/gtest.h>

#include <math.h>

#include "engine/frc_interpolators.h"
#include "engine/frc_stage.h"
#include "engine/base/frame_record.h"
#include "stage_harness.h"

using namespace stagetest;

namespace {

constexpr int64_t k25 = 1080000, h25 = k25 / 2;
constexpr int32_t kHighQuality = 3;
constexpr int kW = 96, kH = 80;

int Texture(int x, int y) {
  return 128 + static_cast<int>(lround(50 * sin(x * 0.31 + 0.2 * y) + 40 * cos(y * 0.27 - 0.1 * x)));
}

// Smooth texture in 38..218, moved right by `shift` samples and brightened by `lift`.
FrameRecord* Textured(KvprocEngine* engine, const TestFormat& format, int tag, int64_t start, int shift,
                      int lift) {
  FrameRecord* f = PictureFrame(engine, format, {tag, start, k25}, tag);
  if (!f) return nullptr;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      f->desc.plane0[y * f->desc.lumaPitch + x] = static_cast<uint8_t>(Texture(x - shift, y) + lift);
    }
  for (int y = 0; y < kH / 2; ++y)
    for (int x = 0; x < kW / 2; ++x) f->desc.plane1[y * f->desc.chromaPitch + x] = f->desc.plane2[y * f->desc.chromaPitch + x] = 128;
  return f;
}

// Samples inside the picture that differ from B moved by half a sample, the
// picture half way between B and C.
int OffHalfWay(const FrameRecord* f) {
  int off = 0;
  for (int y = 24; y < kH - 24; ++y)
    for (int x = 24; x < kW - 24; ++x)
      off += f->desc.plane0[y * f->desc.lumaPitch + x] != ((Texture(x - 1, y) + Texture(x, y) + 1) >> 1);
  return off;
}

// A frame-rate stage doubling the rate to 50 fps with the high-quality
// interpolator, its output kept.
struct HqRig {
  TestEngine engine;
  Capture capture;
  void* stage = nullptr;
  explicit HqRig(int32_t threaded) : engine(threaded) {
    capture.keep = true;
    if (!engine.get()) return;
    stage = FrcStage_Create(engine.get(), Capture::Deliver, &capture, 0);
    engine.config().frcMethod = kHighQuality;
    engine.config().frameRateNum = 50;
    engine.config().frameRateDen = 1;
  }
  // Hands back what it kept and destroys the stage, so that no frame stays live.
  void Finish() {
    capture.ReleaseKept();
    FrcStage_Destroy(stage);
    stage = nullptr;
  }
  ~HqRig() { Finish(); }
};

TEST(FrcHighQuality, PairAfterADrainStartsFromItsOwnFrames) {
  Frc_SetInterpolators(nullptr);
  ASSERT_TRUE(Frc_HasMciHq(Frc_Interpolators()));
  for (int32_t threaded : {0, 1}) {
    SCOPED_TRACE(threaded);
    HqRig rig(threaded);
    ASSERT_NE(rig.stage, nullptr);
    TestEngine& engine = rig.engine;
    Capture& capture = rig.capture;
    void* stage = rig.stage;
    TestFormat format(kW, kH);
    FrcStage_Process(stage, Textured(engine.get(), format, 1, 0, 0, 6));  // A: B a little brighter
    FrcStage_Process(stage, Marker(engine.get(), format, FRAME_DRAIN));       // a same-size format change
    const size_t shownBeforeB = capture.kept().size();
    FrcStage_Process(stage, Textured(engine.get(), format, 2, 0, 0, 0));   // B
    FrcStage_Process(stage, Textured(engine.get(), format, 3, k25, 1, 0)); // C: B moved by one sample
    FrcStage_Process(stage, Marker(engine.get(), format, FRAME_END_OF_STREAM));
    EXPECT_EQ(engine.get()->stageError.load(), 0);
    ASSERT_GT(capture.kept().size(), shownBeforeB + 1);
    int between = 0;
    for (size_t i = shownBeforeB; i < capture.kept().size(); ++i) {
      const FrameRecord* f = capture.kept()[i];
      if (!f->desc.plane0) continue;
      if (f->desc.startTime != h25) continue;
      ++between;
      EXPECT_EQ(OffHalfWay(f), 0) << "output " << i;
    }
    EXPECT_EQ(between, 1);
    rig.Finish();
    EXPECT_EQ(engine.LiveFrames(), 0);
  }
}

}  // namespace
