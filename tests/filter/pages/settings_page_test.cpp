// Page 1 over IKaVideoProc: what it shows and what its Apply writes back.
#include <gtest/gtest.h>

#include "../config_text.h"
#include "filter/pages/settings_page.h"
#include "open_page_fixture.h"

namespace {

using Labels = std::vector<std::string>;

// Binds the shared fixture to the settings page; Open, driver and filter come from OpenPageTest.
struct Page1 : OpenPageTest {
  Page1() : OpenPageTest(CProp::CreateInstance) {}
};

// Whole lists are compared, so a missing, extra or swapped label fails. Unlike page 2, this page
// has no Spline36 entry and puts scan type and field order together in one combo.
TEST_F(Page1, CombosHoldTheirListsInOrder) {
  Open(ConfigText(kSizeAndRate));
  const std::pair<int, Labels> lists[] = {
      {IDC_QUALITY, {"Normal", "Low", "High"}},
      {IDC_PLACEMENT, {"Standard", "Stretch"}},
      {IDC_RESIZE_METHOD, {"Automatic", "Bilinear", "Bicubic", "Lanczos", "Superresolution"}},
      {IDC_FRC_METHOD,
       {"Automatic", "Nearest Neighbour", "Motion Compensated", "Motion Compensated High Quality"}},
      {IDC_FRAME_STRUCTURE, {"Progressive", "Interlaced, TFF", "Interlaced, BFF"}},
      {IDC_DEINT_METHOD,
       {"Automatic", "Weave", "Blend", "Bob", "Motion Adaptive", "Motion Compensated"}},
      {IDC_COLOR_SPACE, {"YV12", "NV12", "RGB32", "ARGB32"}},
      {IDC_MATRIX, {"Automatic", "BT.601", "BT.709"}},
  };
  // The control id is printed on failure, since the loop alone would not tell which list differs.
  for (const auto& list : lists) EXPECT_EQ(list.second, driver.Entries(list.first)) << list.first;
}

// The document words map to labels: for example, "interlaced" with "bottomfieldfirst" becomes the
// single entry "Interlaced, BFF", and a lumarange of "0_255" ticks the full range box. The zoom
// comes back in six decimals, so 0.5 shows as 0.500000.
TEST_F(Page1, ActivateFillsEveryControl) {
  Open(ConfigText(
      "<quality>high</quality>"
      "<colorspace matrixcoefficients=\"bt709\" lumarange=\"0_255\">nv12</colorspace>"
      "<resolution width=\"1280\" height=\"720\" resizemethod=\"lanczos\" />"
      "<frameplacement zoomlevel=\"0.5\">standard</frameplacement>"
      "<pixelaspectratio width=\"16\" height=\"11\" />"
      "<framerate num=\"25000\" denom=\"1001\" conversionmethod=\"motioncompensated\" />"
      "<framestructure dominance=\"bottomfieldfirst\" deinterlacemethod=\"motionadaptive\">"
      "interlaced</framestructure>"));
  const std::pair<int, const char*> shown[] = {
      {IDC_QUALITY, "High"},          {IDC_COLOR_SPACE, "NV12"},
      {IDC_MATRIX, "BT.709"},         {IDC_RESIZE_METHOD, "Lanczos"},
      {IDC_PLACEMENT, "Standard"},    {IDC_FRC_METHOD, "Motion Compensated"},
      {IDC_FRAME_STRUCTURE, "Interlaced, BFF"}, {IDC_DEINT_METHOD, "Motion Adaptive"},
  };
  for (const auto& s : shown) EXPECT_EQ(s.second, driver.Selected(s.first)) << s.first;
  const std::pair<int, const char*> typed[] = {
      {IDC_WIDTH, "1280"}, {IDC_HEIGHT, "720"},         {IDC_PAR_X, "16"},
      {IDC_PAR_Y, "11"},   {IDC_FRAME_RATE_NUM, "25000"}, {IDC_FRAME_RATE_DEN, "1001"},
      {IDC_ZOOM, "0.500000"},
  };
  for (const auto& t : typed) EXPECT_EQ(t.second, driver.Text(t.first)) << t.first;
  EXPECT_TRUE(driver.Checked(IDC_FULL_RANGE));
}

// Checks the reverse direction, from labels and typed text to the document.
TEST_F(Page1, ApplyWritesTheEditsBack) {
  Open(ConfigText(kSizeAndRate));
  driver.Type(IDC_WIDTH, "720");
  driver.Type(IDC_HEIGHT, "576");
  driver.Type(IDC_PAR_X, "16");
  driver.Type(IDC_PAR_Y, "15");
  driver.Type(IDC_FRAME_RATE_NUM, "50");
  // This one choice sets both the element's text and its dominance attribute.
  driver.Choose(IDC_FRAME_STRUCTURE, "Interlaced, TFF");
  driver.Choose(IDC_DEINT_METHOD, "Bob");
  driver.Choose(IDC_COLOR_SPACE, "YV12");
  driver.Choose(IDC_MATRIX, "BT.601");
  driver.Tick(IDC_FULL_RANGE, true);
  driver.Choose(IDC_PLACEMENT, "Stretch");
  driver.Choose(IDC_QUALITY, "Low");
  ASSERT_EQ(S_OK, driver.Apply());
  // The whole document is compared, so this also pins what was not edited. The denominator stays
  // 1, the start time is written even though it is 0, and the methods left on Automatic write no
  // attribute. Stretch placement has no zoomlevel.
  EXPECT_EQ(ConfigText("<quality>low</quality>"
                       "<colorspace matrixcoefficients=\"bt601\" lumarange=\"0_255\">yv12</colorspace>"
                       "<resolution width=\"720\" height=\"576\" />"
                       "<frameplacement>stretch</frameplacement>"
                       "<pixelaspectratio width=\"16\" height=\"15\" />"
                       "<framerate num=\"50\" denom=\"1\" />"
                       "<starttime27mhz>0</starttime27mhz>"
                       "<framestructure dominance=\"topfieldfirst\" deinterlacemethod=\"bob\">"
                       "interlaced</framestructure>" +
                       std::string(kNoAisr)),
            filter.TextOnOneLine());
}

// The record cannot hold a crop, a rotation or "spline36": Apply drops them
// and keeps the AI and border settings.
TEST_F(Page1, ApplyDropsWhatTheRecordCannotHold) {
  // The input mixes elements that get lost with ones that must survive, so a single Apply shows
  // both.
  Open(ConfigText("<resolution width=\"640\" height=\"480\" resizemethod=\"spline36\" />"
                  "<framerate num=\"25\" denom=\"1\" />"
                  "<crop left=\"8\" top=\"0\" right=\"8\" bottom=\"0\" />"
                  "<rotate direction=\"clockwise\">90</rotate>"
                  "<bordercolor r=\"16\" g=\"32\" b=\"48\" a=\"255\" />" +
                  std::string(kAisrEspcn)));
  // The combo has no label for "spline36", so it falls back to Automatic. That is also why the
  // attribute is gone after Apply: Automatic is expressed by leaving resizemethod out.
  EXPECT_EQ("Automatic", driver.Selected(IDC_RESIZE_METHOD));
  ApplyUnchanged();
  EXPECT_EQ(nullptr, filter.Element("crop"));
  EXPECT_EQ(nullptr, filter.Element("rotate"));
  EXPECT_EQ(nullptr, filter.Attr("resolution", "resizemethod"));
  // The AI and border values have to come back unchanged although the crop and rotation beside
  // them are dropped.
  EXPECT_STREQ("espcn", filter.Attr("aisr", "model"));
  EXPECT_STREQ("9", filter.Attr("aisr", "luid_high"));
  EXPECT_STREQ("32", filter.Attr("bordercolor", "g"));
  EXPECT_STREQ("255", filter.Attr("bordercolor", "a"));
}

// The value passes through a float and is printed with six decimals. 0.3 is not exact in a float,
// but the error is too small to show, so it reads 0.300000. The typed 0.123456789 is rounded to
// 0.123457, so digits beyond the sixth decimal are lost.
TEST_F(Page1, ZoomShowsInSinglePrecisionAndGoesBackSo) {
  Open(ConfigText(kSizeAndRate + "<frameplacement zoomlevel=\"0.3\">standard</frameplacement>"));
  EXPECT_EQ("0.300000", driver.Text(IDC_ZOOM));
  ApplyUnchanged();
  EXPECT_STREQ("0.300000", filter.Attr("frameplacement", "zoomlevel"));
  driver.Type(IDC_ZOOM, "0.123456789");
  ASSERT_EQ(S_OK, driver.Apply());
  EXPECT_STREQ("0.123457", filter.Attr("frameplacement", "zoomlevel"));
}

// The document starts with 0.5, so the zero written here comes from the text "half" and is not a
// value left from before. Apply still succeeds and shows no error.
TEST_F(Page1, ZoomThatIsNoNumberReadsAsZero) {
  Open(ConfigText(kSizeAndRate + "<frameplacement zoomlevel=\"0.5\">standard</frameplacement>"));
  driver.Type(IDC_ZOOM, "half");
  ASSERT_EQ(S_OK, driver.Apply());
  EXPECT_STREQ("0.000000", filter.Attr("frameplacement", "zoomlevel"));
}

// The label and the document word must match in both directions. If the high quality entry were
// mapped to plain motion compensation, an Apply without edits would lower the setting.
TEST_F(Page1, HighQualityFrameRateConversionSurvives) {
  Open(ConfigText("<resolution width=\"640\" height=\"480\" />"
                  "<framerate num=\"60\" denom=\"1\" conversionmethod=\"motioncompensated_hq\" />"));
  EXPECT_EQ("Motion Compensated High Quality", driver.Selected(IDC_FRC_METHOD));
  ApplyUnchanged();
  EXPECT_STREQ("motioncompensated_hq", filter.Attr("framerate", "conversionmethod"));
}

// A document without a placement is not given back as it was: the page shows its default and Apply
// writes that default out, with a zoom of 0.000000.
TEST_F(Page1, MissingPlacementShowsStandardAndIsWritten) {
  Open(ConfigText(kSizeAndRate));
  EXPECT_EQ("Standard", driver.Selected(IDC_PLACEMENT));
  ApplyUnchanged();
  EXPECT_STREQ("standard", ElementText(filter.Element("frameplacement")));
  EXPECT_STREQ("0.000000", filter.Attr("frameplacement", "zoomlevel"));
}

// A document the record stops reading early shows zeros from there on;
// applying them is refused with the message.
TEST_F(Page1, PartlyReadDocumentShowsZerosAndApplyIsRefused) {
  // The order of the elements matters here. Quality comes before the lumarange word that stops the
  // reading, so it is still shown as High, while size and rate come after it and stay zero.
  Open(ConfigText("<quality>high</quality><colorspace lumarange=\"full\">yv12</colorspace>" +
                  kSizeAndRate));
  EXPECT_EQ("High", driver.Selected(IDC_QUALITY));
  EXPECT_EQ("0", driver.Text(IDC_WIDTH));  // the record stopped before the size
  // Just the width is repaired, so the record that Apply sends is still incomplete.
  driver.Type(IDC_WIDTH, "640");
  // The refusal opens a modal message box, so the catcher has to be in place before Apply.
  MessageBoxCatcher catcher;
  // A refusal is reported through the message box and not through the result, which stays S_OK.
  ASSERT_EQ(S_OK, driver.Apply());
  EXPECT_EQ(1u, catcher.boxes.size());  // width 640 but height 0: refused
}

}  // namespace
