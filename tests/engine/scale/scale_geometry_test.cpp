/*
 * Checks how a source frame is fitted into an output: the target size, the part of the source that
 * is used, the offsets that centre both, and whether a given pass should scale at all. A table of
 * cases runs through the mid and final passes, each computing a placement and then passing it to
 * the decision. The pre pass has its own test, since its decision also depends on field mode,
 * deinterlacing method and rotation. Sizes of zero must be refused before any placement is used.
 */
#include "engine/scale/scale_geometry.h"

#include <gtest/gtest.h>

namespace {

struct PlacementCase {
  // Also becomes part of the test's name, so it must stay unique once its punctuation has been
  // replaced by underscores.
  const char* name;
  ScaleRuleInput in;
  ScalePass pass;
  // Expected target and crop sizes. Fitting 640x480 into 1920x1080 gives a target of 1440x1080
  // without zoom, and a crop of 640x360 with full zoom. Halfway, the crop height is the mean of
  // 480 and 360, 420 lines, and the target width follows from its aspect: 1080 * 640 / 420,
  // rounded to 1646.
  uint32_t tw, th, cw, ch;
  uint32_t targetX, targetY;  // centring of the target in the output frame
  uint32_t cropX, cropY;      // centring of the crop in the source frame
  // A shrink of less than an eighth, such as 1920 to 1824, is passed on by the mid pass and done
  // by the final pass.
  bool scales;                // for a progressive frame with a non-weave method
};

// in: A, B, px, py, W, H, qx, qy, rotation, zoom
const PlacementCase kCases[] = {
    {"same aspect shrinks in the mid pass", {1920, 1080, 1, 1, 1280, 720, 1, 1, 0, 0}, kScalePassMid,
     1280, 720, 1920, 1080, 0, 0, 0, 0, true},
    {"same aspect, final pass after the shrink", {1280, 720, 1, 1, 1280, 720, 1, 1, 0, 0},
     kScalePassFinal, 1280, 720, 1280, 720, 0, 0, 0, 0, false},
    {"under an eighth: mid pass hands on", {1920, 1080, 1, 1, 1824, 1026, 1, 1, 0, 0}, kScalePassMid,
     1824, 1026, 1920, 1080, 0, 0, 0, 0, false},
    {"under an eighth: final pass scales", {1920, 1080, 1, 1, 1824, 1026, 1, 1, 0, 0},
     kScalePassFinal, 1824, 1026, 1920, 1080, 0, 0, 0, 0, true},
    {"4:3 to 16:9 pillarbox", {640, 480, 1, 1, 1920, 1080, 1, 1, 0, 0}, kScalePassFinal, 1440, 1080,
     640, 480, 240, 0, 0, 0, true},
    {"4:3 to 16:9 zoom crop", {640, 480, 1, 1, 1920, 1080, 1, 1, 0, 1}, kScalePassFinal, 1920, 1080,
     640, 360, 0, 0, 0, 60, true},
    {"zoom above 1 acts as 1", {640, 480, 1, 1, 1920, 1080, 1, 1, 0, 7.5}, kScalePassFinal, 1920,
     1080, 640, 360, 0, 0, 0, 60, true},
    {"zoom below 0 acts as 0", {640, 480, 1, 1, 1920, 1080, 1, 1, 0, -2}, kScalePassFinal, 1440,
     1080, 640, 480, 240, 0, 0, 0, true},
    {"halfway zoom mixes both", {640, 480, 1, 1, 1920, 1080, 1, 1, 0, 0.5}, kScalePassFinal, 1646,
     1080, 640, 420, 136, 0, 0, 30, true},
    {"16:9 to 4:3 letterbox", {1920, 1080, 1, 1, 640, 480, 1, 1, 0, 0}, kScalePassFinal, 640, 360,
     1920, 1080, 0, 60, 0, 0, true},
    {"16:9 to 4:3 zoom crop", {1920, 1080, 1, 1, 640, 480, 1, 1, 0, 1}, kScalePassFinal, 640, 480,
     1440, 1080, 0, 0, 240, 0, true},
    {"output aspect 0:0 stretches", {640, 480, 1, 1, 1920, 1080, 0, 0, 0, 0}, kScalePassFinal, 1920,
     1080, 640, 480, 0, 0, 0, 0, true},
    // 720x576 at 16:11 is slightly wider than 16:9: thin bars of 6 lines.
    {"anamorphic PAL 16:11 to square 1024x576", {720, 576, 16, 11, 1024, 576, 1, 1, 0, 0},
     kScalePassFinal, 1024, 564, 718, 576, 0, 6, 0, 0, true},
    {"rotated output: mid pass compares rotated", {1080, 1920, 1, 1, 1920, 1080, 1, 1, 1, 0},
     kScalePassMid, 1080, 1920, 1080, 1920, 0, 0, 0, 0, false},
    {"rotated output shrinking: frame keeps its orientation", {1920, 1080, 1, 1, 360, 640, 1, 1, 1, 0},
     kScalePassMid, 640, 360, 1920, 1080, 0, 0, 0, 0, true},
};

class ScalePlacementTable : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(ScalePlacementTable, TargetCropAndDecision) {
  const PlacementCase& c = GetParam();
  ScalePlacement p;
  // An assertion and not an expectation, because the placement is read below and has no use if the
  // computation refused the input.
  ASSERT_TRUE(ScaleRule_Compute(c.in, c.pass, &p));
  EXPECT_EQ(p.targetWidth, c.tw);
  EXPECT_EQ(p.targetHeight, c.th);
  EXPECT_EQ(p.cropWidth, c.cw);
  EXPECT_EQ(p.cropHeight, c.ch);
  // For a swapped placement, target width and height do not run along the output's own axes, so
  // offsets against the output size would mean nothing.
  if (!p.swapped) {
    // Offsets come out even: a target of 1646 in 1920 leaves 274 columns, and half of that, 137,
    // becomes 136.
    EXPECT_EQ(ScaleRule_CentreOffset(c.in.outWidth, p.targetWidth), c.targetX);
    EXPECT_EQ(ScaleRule_CentreOffset(c.in.outHeight, p.targetHeight), c.targetY);
  }
  EXPECT_EQ(ScaleRule_CentreOffset(c.in.srcWidth, p.cropWidth), c.cropX);
  EXPECT_EQ(ScaleRule_CentreOffset(c.in.srcHeight, p.cropHeight), c.cropY);
  // Field mode 0 and method 2 stand for a progressive frame and a non-weave method. The output
  // rotation is passed for the frame too, so a rotation mismatch never decides these cases.
  EXPECT_EQ(ScaleRule_ShouldScale(p, c.pass, 0, 2, c.in.outRotation, c.in.outRotation), c.scales);
}

INSTANTIATE_TEST_SUITE_P(Examples, ScalePlacementTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // GoogleTest allows just letters, digits and underscores in these
                           // names, so "4:3 to 16:9 pillarbox" becomes "4_3_to_16_9_pillarbox".
                           for (char& ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(ScalePrePass, ShrinksOnlyInterlacedNonWeaveFramesOfTheOutputRotation) {
  // Interlaced 1920x1080 to a stretched 704x480: only the width changes.
  const ScaleRuleInput in = {1920, 1080, 1, 1, 704, 480, 0, 0, 0, 0};
  ScalePlacement p;
  ASSERT_TRUE(ScaleRule_Compute(in, kScalePassPre, &p));
  EXPECT_EQ(p.targetWidth, 704u);
  EXPECT_EQ(p.cropWidth, 1920u);
  EXPECT_EQ(p.cropHeight, 1080u);
  // Each row that must not scale differs from the first row in a single value, so it shows that
  // this one condition is enough to stop the pass.
  struct { int fieldMode, deint, frameRot, outRot; bool scales; } rows[] = {
      {2, 2, 0, 0, true},   // top field first, blend
      {3, 8, 0, 0, true},   // bottom field first, edge adaptive
      {2, 1, 0, 0, false},  // weave keeps the lines of both fields together
      {0, 2, 0, 0, false},  // progressive
      {1, 2, 0, 0, false},
      {2, 2, 0, 1, false},  // frame not yet in the output's rotation
  };
  for (const auto& r : rows)
    EXPECT_EQ(ScaleRule_ShouldScale(p, kScalePassPre, r.fieldMode, r.deint, r.frameRot, r.outRot), r.scales)
        << r.fieldMode << " " << r.deint << " " << r.frameRot;
  // A pre-scale that shrinks by less than an eighth is not worth a pass.
  const ScaleRuleInput small = {760, 480, 1, 1, 704, 480, 0, 0, 0, 0};
  ASSERT_TRUE(ScaleRule_Compute(small, kScalePassPre, &p));
  EXPECT_FALSE(ScaleRule_ShouldScale(p, kScalePassPre, 2, 2, 0, 0));
}

TEST(ScaleRule, RejectsZeroSizes) {
  ScalePlacement p;
  // Each input has one of the four sizes at zero. A zero aspect is different: the table above
  // accepts it as a stretch.
  for (ScaleRuleInput in : {ScaleRuleInput{0, 480, 1, 1, 640, 480, 1, 1, 0, 0},
                            ScaleRuleInput{640, 0, 1, 1, 640, 480, 1, 1, 0, 0},
                            ScaleRuleInput{640, 480, 1, 1, 0, 480, 1, 1, 0, 0},
                            ScaleRuleInput{640, 480, 1, 1, 640, 0, 1, 1, 0, 0}})
    EXPECT_FALSE(ScaleRule_Compute(in, kScalePassFinal, &p));
}

}  // namespace
