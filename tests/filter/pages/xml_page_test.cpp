// Page 2 over IKaXMLFilterConfig: what it shows and the document its Apply
// writes.
#include <gtest/gtest.h>

#include "../config_text.h"
#include "filter/pages/xml_page.h"
#include "open_page_fixture.h"

namespace {

using Labels = std::vector<std::string>;

// Binds the shared fixture to the XML page; the tests that need several filters make their own
// FakeFilter and PageDriver instead.
struct Page2 : OpenPageTest {
  Page2() : OpenPageTest(CProp2::CreateInstance) {}
};


// Every element the page writes, in the page's own order and number formats,
// with an AI element last: a page that changes nothing gives it back as is.
const std::string kFullConfig = ConfigText(
    "<resolution width=\"1920\" height=\"1080\" resizemethod=\"spline36\" />"
    "<frameplacement zoomlevel=\"0.250000\">standard</frameplacement>"
    "<framerate num=\"30000\" denom=\"1001\" conversionmethod=\"motioncompensated_hq\" />"
    "<framestructure dominance=\"bottomfieldfirst\" deinterlacemethod=\"motioncompensated\">"
    "interlaced</framestructure>"
    "<colorspace matrixcoefficients=\"bt709\" lumarange=\"0_255\">nv12</colorspace>"
    "<pixelaspectratio width=\"4\" height=\"3\" />"
    "<quality>high</quality>"
    "<crop left=\"8\" top=\"2\" right=\"6\" bottom=\"4\" />"
    "<rotate direction=\"counterclockwise\">270</rotate>"
    "<bordercolor r=\"16\" g=\"32\" b=\"48\" a=\"255\" />"
    "<starttime27mhz>4294967301</starttime27mhz>" +
    std::string(kAisrEspcn));

// This page offers more than page 1: Spline36 is in the resize list, field dominance has a combo
// of its own, and the rotation angles are listed.
TEST_F(Page2, CombosHoldTheirListsInOrder) {
  Open(ConfigText(kSizeAndRate));
  const std::pair<int, Labels> lists[] = {
      {IDC_QUALITY, {"Normal", "Low", "High"}},
      {IDC_PLACEMENT, {"Standard", "Stretch"}},
      {IDC_RESIZE_METHOD,
       {"Automatic", "Bilinear", "Bicubic", "Lanczos", "Spline36", "Superresolution"}},
      {IDC_FRC_METHOD,
       {"Automatic", "Nearest Neighbour", "Motion Compensated", "Motion Compensated High Quality"}},
      {IDC_FRAME_STRUCTURE, {"Progressive", "Interlaced"}},
      {IDC_DEINT_METHOD,
       {"Automatic", "Weave", "Blend", "Bob", "Motion Adaptive", "Motion Compensated"}},
      {IDC_DOMINANCE, {"Not applicable", "Top Field First", "Bottom Field First"}},
      {IDC_COLOR_SPACE, {"YV12", "NV12", "RGB32", "ARGB32"}},
      {IDC_MATRIX, {"Automatic", "BT.601", "BT.709"}},
      {IDC_ROTATE_ANGLE, {"0", "90", "180", "270"}},
  };
  for (const auto& list : lists) EXPECT_EQ(list.second, driver.Entries(list.first)) << list.first;
}

// Uses the full document, so crop, rotation, border and start time are covered too. Unlike page 1,
// this page shows the scan type and the dominance in separate combos, and the direction of
// rotation in a check box beside the angle.
TEST_F(Page2, ActivateFillsEveryControl) {
  Open(kFullConfig);
  const std::pair<int, const char*> shown[] = {
      {IDC_QUALITY, "High"},
      {IDC_PLACEMENT, "Standard"},
      {IDC_RESIZE_METHOD, "Spline36"},
      {IDC_FRC_METHOD, "Motion Compensated High Quality"},
      {IDC_FRAME_STRUCTURE, "Interlaced"},
      {IDC_DEINT_METHOD, "Motion Compensated"},
      {IDC_DOMINANCE, "Bottom Field First"},
      {IDC_COLOR_SPACE, "NV12"},
      {IDC_MATRIX, "BT.709"},
      {IDC_ROTATE_ANGLE, "270"},
  };
  for (const auto& s : shown) EXPECT_EQ(s.second, driver.Selected(s.first)) << s.first;
  const std::pair<int, const char*> typed[] = {
      {IDC_WIDTH, "1920"},      {IDC_HEIGHT, "1080"},        {IDC_ZOOM, "0.250000"},
      {IDC_FRAME_RATE_NUM, "30000"}, {IDC_FRAME_RATE_DEN, "1001"}, {IDC_PAR_X, "4"},
      {IDC_PAR_Y, "3"},         {IDC_CROP_LEFT, "8"},        {IDC_CROP_TOP, "2"},
      {IDC_CROP_RIGHT, "6"},    {IDC_CROP_BOTTOM, "4"},      {IDC_BORDER_R, "16"},
      {IDC_BORDER_G, "32"},     {IDC_BORDER_B, "48"},        {IDC_BORDER_A, "255"},
      {IDC_START_TIME, "4294967301"},
  };
  // The start time 4294967301 is 2^32 + 5, so a page that cut it to 32 bits would show 5.
  for (const auto& t : typed) EXPECT_EQ(t.second, driver.Text(t.first)) << t.first;
  EXPECT_TRUE(driver.Checked(IDC_FULL_RANGE));
  EXPECT_TRUE(driver.Checked(IDC_COUNTERCLOCKWISE));
}

// Carries the AI element over and the whole 64-bit start time.
TEST_F(Page2, ApplyWithoutEditsGivesTheDocumentBack) {
  Open(kFullConfig);
  // Applied with no control edited, so any difference comes from the page's own reading and
  // writing.
  ApplyUnchanged();
  // An exact text comparison: a changed element order, a lost attribute or another number format
  // for the zoom would fail here. kFullConfig must therefore follow any change to the order in
  // which the page writes.
  EXPECT_EQ(kFullConfig, filter.TextOnOneLine());
}

// Starts from a document with just a size and a rate, so the rest of what the controls show comes
// from the page itself.
TEST_F(Page2, MissingElementsShowTheirDefaults) {
  Open(ConfigText(kSizeAndRate));
  const std::pair<int, const char*> shown[] = {
      {IDC_QUALITY, "Normal"},       {IDC_PLACEMENT, "Standard"},
      {IDC_RESIZE_METHOD, "Automatic"}, {IDC_FRC_METHOD, "Automatic"},
      {IDC_FRAME_STRUCTURE, "Progressive"}, {IDC_DEINT_METHOD, "Automatic"},
      {IDC_DOMINANCE, "Not applicable"}, {IDC_COLOR_SPACE, "YV12"},
      {IDC_MATRIX, "Automatic"},     {IDC_ROTATE_ANGLE, "0"},
  };
  for (const auto& s : shown) EXPECT_EQ(s.second, driver.Selected(s.first)) << s.first;
  const std::pair<int, const char*> typed[] = {
      {IDC_ZOOM, "0.000000"}, {IDC_PAR_X, "1"},     {IDC_PAR_Y, "1"},
      {IDC_CROP_LEFT, "0"},   {IDC_BORDER_A, "0"}, {IDC_START_TIME, "0"},
  };
  for (const auto& t : typed) EXPECT_EQ(t.second, driver.Text(t.first)) << t.first;
  EXPECT_FALSE(driver.Checked(IDC_FULL_RANGE));
  EXPECT_FALSE(driver.Checked(IDC_COUNTERCLOCKWISE));
  ApplyUnchanged();
  // Some defaults are written out and others are not. Placement, frame structure, color space and
  // quality appear although the input had none. Aspect ratio, crop, rotation, border and start
  // time are left out while they hold their defaults, and a method on Automatic gives no
  // attribute.
  EXPECT_EQ(ConfigText("<resolution width=\"640\" height=\"480\" />"
                       "<frameplacement zoomlevel=\"0.000000\">standard</frameplacement>"
                       "<framerate num=\"25\" denom=\"1\" />"
                       "<framestructure>progressive</framestructure>"
                       "<colorspace>yv12</colorspace>"
                       "<quality>normal</quality>" +
                       std::string(kNoAisr)),
            filter.TextOnOneLine());
}

// The input contains the element in both cases, so its absence afterwards is the work of Apply.
// The 2:2 case shows that equal sides count as square, not just the pair 1:1.
TEST_F(Page2, SquarePixelsWriteNoAspectElement) {
  for (const char* par : {"<pixelaspectratio width=\"1\" height=\"1\" />",
                          "<pixelaspectratio width=\"2\" height=\"2\" />"}) {
    // A new filter and page for each case, so nothing carries over. The filter is declared first
    // and is therefore destroyed last, after the page has released it.
    FakeFilter f;
    f.Load(ConfigText(kSizeAndRate + par).c_str());
    PageDriver d(CProp2::CreateInstance);
    ASSERT_EQ(S_OK, d.Connect(f.Unknown()));
    ASSERT_EQ(S_OK, d.Activate());
    d.Type(IDC_WIDTH, "720");
    ASSERT_EQ(S_OK, d.Apply());
    // Shows that the Apply really reached the filter before the missing element is taken as a
    // result.
    EXPECT_STREQ("720", f.Attr("resolution", "width"));
    EXPECT_EQ(nullptr, f.Element("pixelaspectratio")) << par;
  }
}

// The dominance is filled in when the document is written.
TEST_F(Page2, InterlacedWithoutDominanceWritesTopFieldFirst) {
  Open(ConfigText(kSizeAndRate));
  driver.Choose(IDC_FRAME_STRUCTURE, "Interlaced");
  // Choosing Interlaced must not move the dominance combo by itself; otherwise the test would not
  // reach the case it is about.
  ASSERT_EQ("Not applicable", driver.Selected(IDC_DOMINANCE));
  ASSERT_EQ(S_OK, driver.Apply());
  EXPECT_STREQ("interlaced", ElementText(filter.Element("framestructure")));
  EXPECT_STREQ("topfieldfirst", filter.Attr("framestructure", "dominance"));
}

// Start times are 64-bit: none is cut to its low 32 bits, and only a
// positive one is written.
TEST_F(Page2, StartTimeKeepsAllSixtyFourBits) {
  // 3000000000 is above 2147483647 and would turn negative in a signed 32-bit number. 4294967301
  // needs more than 32 bits and would be cut to 5. A null second value means that no element is
  // expected.
  const std::pair<const char*, const char*> cases[] = {
      {"3000000000", "3000000000"},
      {"4294967301", "4294967301"},
      {"0", nullptr},
  };
  for (const auto& c : cases) {
    FakeFilter f;
    f.Load(ConfigText(kSizeAndRate + "<starttime27mhz>" + c.first + "</starttime27mhz>").c_str());
    PageDriver d(CProp2::CreateInstance);
    ASSERT_EQ(S_OK, d.Connect(f.Unknown()));
    ASSERT_EQ(S_OK, d.Activate());
    EXPECT_EQ(c.first, d.Text(IDC_START_TIME));
    // Typing the same text again makes the page read the value back from the control, so the trip
    // through the text is tested in both directions.
    d.Type(IDC_START_TIME, c.first);
    ASSERT_EQ(S_OK, d.Apply());
    if (c.second)
      EXPECT_STREQ(c.second, ElementText(f.Element("starttime27mhz")));
    else
      EXPECT_EQ(nullptr, f.Element("starttime27mhz"));
  }
}

// Page 1 turns the zoom into a number, but this page passes the text on, so even words end up in
// the attribute.
TEST_F(Page2, ZoomTextIsWrittenAsTyped) {
  Open(ConfigText(kSizeAndRate));
  driver.Type(IDC_ZOOM, "about half");
  ASSERT_EQ(S_OK, driver.Apply());
  EXPECT_STREQ("about half", filter.Attr("frameplacement", "zoomlevel"));
  // Whoever reads the attribute as a number gets 0 from such text.
  EXPECT_EQ(0.0, ReadDecimalAttribute(filter.Element("frameplacement"), "zoomlevel"));
  // Stretch placement has no zoom.
  driver.Choose(IDC_PLACEMENT, "Stretch");
  ASSERT_EQ(S_OK, driver.Apply());
  // The text typed earlier is no longer written once the placement is Stretch.
  EXPECT_EQ(nullptr, filter.Attr("frameplacement", "zoomlevel"));
}

// The input has both attributes on a YV12 output. Changing the format to ARGB32 has to remove them
// and not just replace the element's text.
TEST_F(Page2, RgbOutputWritesNoMatrixOrRange) {
  Open(ConfigText(kSizeAndRate +
                  "<colorspace matrixcoefficients=\"bt601\" lumarange=\"0_255\">yv12</colorspace>"));
  driver.Choose(IDC_COLOR_SPACE, "ARGB32");
  ASSERT_EQ(S_OK, driver.Apply());
  EXPECT_STREQ("argb32", ElementText(filter.Element("colorspace")));
  EXPECT_EQ(nullptr, filter.Attr("colorspace", "matrixcoefficients"));
  EXPECT_EQ(nullptr, filter.Attr("colorspace", "lumarange"));
}

// Starts from the full document, where these three elements exist, so Apply has to take them out.
TEST_F(Page2, ZeroRotationCropAndBorderWriteNothing) {
  Open(kFullConfig);
  for (int id : {IDC_CROP_LEFT, IDC_CROP_TOP, IDC_CROP_RIGHT, IDC_CROP_BOTTOM, IDC_BORDER_R,
                 IDC_BORDER_G, IDC_BORDER_B, IDC_BORDER_A})
    driver.Type(id, "0");
  // The counterclockwise box is still ticked from the document; at angle 0 it has no effect, since
  // no rotate element is written.
  driver.Choose(IDC_ROTATE_ANGLE, "0");
  ASSERT_EQ(S_OK, driver.Apply());
  EXPECT_EQ(nullptr, filter.Element("crop"));
  EXPECT_EQ(nullptr, filter.Element("bordercolor"));
  EXPECT_EQ(nullptr, filter.Element("rotate"));
  // A clockwise turn has no direction attribute.
  driver.Choose(IDC_ROTATE_ANGLE, "90");
  // The box has to be cleared here, because the loaded document had ticked it and it would
  // otherwise still ask for a counterclockwise turn.
  driver.Tick(IDC_COUNTERCLOCKWISE, false);
  ASSERT_EQ(S_OK, driver.Apply());
  EXPECT_STREQ("90", ElementText(filter.Element("rotate")));
  EXPECT_EQ(nullptr, filter.Attr("rotate", "direction"));
}

}  // namespace

namespace {

// An edited document is written anew, so the AI element must be carried over on purpose. The three
// attributes are spot checks of that copy, next to a width that proves that the edit went through.
TEST_F(Page2, AiSettingsSurviveAnEditedApply) {
  Open(ConfigText(kSizeAndRate + kAisrEspcn));
  driver.Type(IDC_WIDTH, "1280");
  ASSERT_EQ(S_OK, driver.Apply());
  EXPECT_STREQ("1280", filter.Attr("resolution", "width"));
  EXPECT_STREQ("espcn", filter.Attr("aisr", "model"));
  EXPECT_STREQ("2", filter.Attr("aisr", "hwa_engine"));
  EXPECT_STREQ("7", filter.Attr("aisr", "luid_low"));
}

// After a refusal the page reads the configuration back; when it cannot,
// Apply fails.
TEST_F(Page2, RefusedApplyWithoutReadableConfigurationFails) {
  // The page is opened while the configuration is still readable, because Connect itself fails
  // without it. Both flags are therefore set afterwards.
  Open(ConfigText(kSizeAndRate));
  driver.Type(IDC_WIDTH, "1280");
  filter.outputConnected = true;
  filter.giveNoText = true;
  MessageBoxCatcher catcher;
  // With a readable configuration a refused Apply returns S_OK; here the controls cannot be
  // refilled, and that failure is what gets reported.
  EXPECT_EQ(E_FAIL, driver.Apply());
  // The user is still told about the refusal, and just once, even though the reading back fails as
  // well.
  EXPECT_EQ(1u, catcher.boxes.size());
}

}  // namespace
