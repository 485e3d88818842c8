/*
 * Checks the path between the XML configuration document and the VideoProcSettings record in both
 * directions, the limits a record must meet, and the replacement of a whole document by new text
 * or a new record. Read, ReadText and Fresh produce records from a document, from text and from
 * the default document; Full supplies one with almost every field changed. Records are zeroed
 * before they are filled, because the tests compare them byte by byte and also look at fields that
 * a conversion never reached. KeywordTables serves both reading and writing, so a keyword and its
 * code have to agree in the two directions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "config_text.h"
#include "filter/config_document.h"
#include "filter/config_replace.h"
#include "filter/settings_convert.h"

namespace {

VideoProcSettings Read(const TiXmlDocument& doc) {
  KeywordTables tables;
  VideoProcSettings s;
  // XMLToSettings can stop part way and leave later fields untouched, so they must start as zeros.
  // This also gives padding bytes a fixed value for SameBytes.
  std::memset(&s, 0, sizeof s);
  XMLToSettings(tables, doc, &s);
  return s;
}

VideoProcSettings ReadText(const std::string& text) {
  TiXmlDocument doc;
  // A parse failure is reported but does not end the test, so texts passed here should be
  // well-formed XML even when their content is meant to be rejected.
  EXPECT_TRUE(ParseConfigText(text.c_str(), &doc)) << text;
  return Read(doc);
}

VideoProcSettings Fresh() {
  TiXmlDocument doc;
  BuildDefaultDocument(&doc);
  return Read(doc);
}

// Padding counts too, so both records must have been zeroed before their fields were set.
bool SameBytes(const VideoProcSettings& a, const VideoProcSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Settings, FreshRecordFromTheDefaultDocument) {
  VideoProcSettings expected;
  std::memset(&expected, 0, sizeof expected);
  expected.width = 640;
  expected.height = 480;
  // The rate stays 30000/1000 as written; it is not reduced to 30/1.
  expected.frameRateNum = 30000;
  expected.frameRateDen = 1000;
  expected.parX = expected.parY = 1;
  EXPECT_TRUE(SameBytes(Fresh(), expected));
}

TEST(Settings, ValidateSettingsLimits) {
  // Limits come in pairs where possible, the last accepted value next to the first refused one.
  // For the rate, 10000000 * den / num must be at least 1: with num 2147483647, den 215 gives
  // 2150000000 and passes, while 214 gives 2140000000 and fails. The first product no longer fits
  // a signed 32-bit integer, so the comparison needs wider arithmetic.
  struct Case {
    const char* name;
    void (*change)(VideoProcSettings*);
    bool valid;
  } cases[] = {
      {"fresh", [](VideoProcSettings*) {}, true},
      {"zoom 1.0", [](VideoProcSettings* s) { s->zoom = 1.0; }, true},
      {"zoom 1.5", [](VideoProcSettings* s) { s->zoom = 1.5; }, false},
      {"zoom below 0", [](VideoProcSettings* s) { s->zoom = -0.01; }, false},
      {"zoom NaN", [](VideoProcSettings* s) { s->zoom = std::nan(""); }, false},
      {"width 15", [](VideoProcSettings* s) { s->width = 15; }, false},
      {"width 16", [](VideoProcSettings* s) { s->width = 16; }, true},
      {"width 8192", [](VideoProcSettings* s) { s->width = 8192; }, true},
      {"width 8193", [](VideoProcSettings* s) { s->width = 8193; }, false},
      {"height 8193", [](VideoProcSettings* s) { s->height = 8193; }, false},
      {"width as unsigned -1", [](VideoProcSettings* s) { s->width = 0xFFFFFFFFu; }, false},
      {"denominator 0", [](VideoProcSettings* s) { s->frameRateDen = 0; }, false},
      {"numerator 0", [](VideoProcSettings* s) { s->frameRateNum = 0; }, false},
      // A frame must last at least one 100 ns unit of a sample time.
      {"period one unit", [](VideoProcSettings* s) { s->frameRateNum = 10000000; s->frameRateDen = 1; }, true},
      {"period below one unit", [](VideoProcSettings* s) { s->frameRateNum = 10000001; s->frameRateDen = 1; }, false},
      {"largest terms", [](VideoProcSettings* s) { s->frameRateNum = 2147483647; s->frameRateDen = 215; }, true},
      {"largest terms too fast", [](VideoProcSettings* s) { s->frameRateNum = 2147483647; s->frameRateDen = 214; }, false},
      {"negative too fast", [](VideoProcSettings* s) { s->frameRateNum = -20000000; s->frameRateDen = 1; }, false},
      {"frameStructure 2", [](VideoProcSettings* s) { s->frameStructure = 2; }, true},
      {"frameStructure 3", [](VideoProcSettings* s) { s->frameStructure = 3; }, false},
      {"quality 3", [](VideoProcSettings* s) { s->quality = 3; }, false},
      {"colorSpace 4", [](VideoProcSettings* s) { s->colorSpace = 4; }, false},
      {"matrix -1", [](VideoProcSettings* s) { s->matrix = -1; }, false},
      {"resizeMethod 5", [](VideoProcSettings* s) { s->resizeMethod = 5; }, false},
      {"placement 2", [](VideoProcSettings* s) { s->placement = 2; }, false},
      {"parY 0", [](VideoProcSettings* s) { s->parY = 0; }, false},
      {"frcMethod 4", [](VideoProcSettings* s) { s->frcMethod = 4; }, false},
      {"deintMethod 6", [](VideoProcSettings* s) { s->deintMethod = 6; }, false},
      {"unexamined fields", [](VideoProcSettings* s) {
         // ValidateSettings lets these through, so code that uses such a field must cope with
         // unknown values itself, as SettingsToXML does by writing "none" for an unknown AI model.
         s->rotation = 99; s->aiModel = 7; s->borderOn = 5; s->startTime = -1; }, true},
  };
  for (const Case& c : cases) {
    // A new record per case, so that one change cannot hide or cause the result of the next.
    VideoProcSettings s = Fresh();
    c.change(&s);
    EXPECT_EQ(ValidateSettings(&s), c.valid) << c.name;
  }
  EXPECT_FALSE(ValidateSettings(nullptr));
}

// Uses values other than the defaults so that a field lost on the way shows up. Rotation stays 0
// because it does not survive reading, and placement stays 0 because the zoom is written only for
// the standard placement.
VideoProcSettings Full() {
  VideoProcSettings s = Fresh();
  s.quality = 2;
  s.colorSpace = 1;
  s.matrix = 2;
  s.fullRange = 1;
  s.resizeMethod = 3;
  // Exact in binary and in the six decimals of the text, so it comes back bit for bit.
  s.zoom = 0.25;
  s.width = 1920;
  s.height = 1080;
  s.parX = 4;
  s.parY = 3;
  s.borderOn = 1;
  // Packed as alpha, red, green, blue from the top byte: 128, 255, 32, 1 in the written element.
  s.borderColor = 0x80FF2001;
  s.frcMethod = 3;
  s.frameRateNum = 60000;
  s.frameRateDen = 1001;
  // -135000000000 does not fit 32 bits, and the LL suffix keeps the product itself from
  // overflowing.
  s.startTime = -27000000LL * 5000;
  s.deintMethod = 5;
  s.frameStructure = 2;
  s.hwa = 1;
  s.aiModel = 2;
  s.luidLow = -5;
  s.luidHigh = 77;
  s.hwaEngine = 3;
  return s;
}

TEST(Settings, WrittenDocumentPrintsExactly) {
  KeywordTables tables;
  VideoProcSettings s = Full();
  s.rotation = 1;
  TiXmlDocument doc;
  SettingsToXML(tables, &doc, &s);
  // Pins the order of elements and attributes as well as their text, so reordering the writer
  // fails here even if the result still reads back the same.
  EXPECT_EQ(PrintConfigDocument(doc),
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
            "<configuration>\n"
            "\t<quality>high</quality>\n"
            "\t<colorspace matrixcoefficients=\"bt709\" lumarange=\"0_255\">nv12</colorspace>\n"
            "\t<resolution width=\"1920\" height=\"1080\" resizemethod=\"lanczos\" />\n"
            "\t<frameplacement zoomlevel=\"0.250000\">standard</frameplacement>\n"
            "\t<pixelaspectratio width=\"4\" height=\"3\" />\n"
            "\t<bordercolor r=\"255\" g=\"32\" b=\"1\" a=\"128\" />\n"
            "\t<framerate num=\"60000\" denom=\"1001\" conversionmethod=\"motioncompensated_hq\" />\n"
            "\t<starttime27mhz>-135000000000</starttime27mhz>\n"
            "\t<framestructure dominance=\"bottomfieldfirst\" deinterlacemethod=\"motioncompensated\">interlaced</framestructure>\n"
            "\t<rotate direction=\"clockwise\">90</rotate>\n"
            "\t<aisr model=\"espcn\" hwa=\"1\" hwa_engine=\"3\" luid_low=\"-5\" luid_high=\"77\" />\n"
            "</configuration>\n");
}

TEST(Settings, RoundTripKeepsEverythingButRotation) {
  KeywordTables tables;
  VideoProcSettings s = Full();
  s.rotation = 2;
  TiXmlDocument doc;
  SettingsToXML(tables, &doc, &s);
  EXPECT_STREQ(ElementText(FindConfigElement(doc, "rotate")), "180");
  // Reading leaves rotation at 0 although the element is present, so the expected record has to
  // drop it before the comparison.
  s.rotation = 0;
  EXPECT_TRUE(SameBytes(Read(doc), s));

  // The RGB outputs and stretch carry no matrix, range or zoom; automatic
  // codes write no attribute; an unknown AI model writes "none".
  VideoProcSettings plain = Fresh();
  plain.colorSpace = 3;
  plain.matrix = 2;
  plain.fullRange = 1;
  plain.placement = 1;
  plain.zoom = 0.5;
  plain.aiModel = 9;
  // Writes into the document that still holds the full settings. The searches below therefore also
  // prove that the old content is replaced and not merged.
  SettingsToXML(tables, &doc, &plain);
  EXPECT_EQ(PrintConfigDocument(doc).find("lumarange"), std::string::npos);
  EXPECT_EQ(PrintConfigDocument(doc).find("zoomlevel"), std::string::npos);
  EXPECT_EQ(PrintConfigDocument(doc).find("resizemethod"), std::string::npos);
  EXPECT_EQ(PrintConfigDocument(doc).find("bordercolor"), std::string::npos);
  EXPECT_STREQ(AttributeText(FindConfigElement(doc, "aisr"), "model"), "none");
  VideoProcSettings back = Read(doc);
  EXPECT_EQ(back.colorSpace, 3);
  // The matrix and range set above were never written, so they read back as the automatic 0.
  EXPECT_EQ(back.matrix, 0);
  EXPECT_EQ(back.fullRange, 0);
  EXPECT_EQ(back.zoom, 0.0);
  EXPECT_EQ(back.aiModel, 0);
}

TEST(Settings, SuperResolutionAndSpline36) {
  KeywordTables tables;
  VideoProcSettings s = Fresh();
  s.resizeMethod = 4;
  TiXmlDocument doc;
  SettingsToXML(tables, &doc, &s);
  EXPECT_STREQ(AttributeText(FindConfigElement(doc, "resolution"), "resizemethod"),
               "superresolution");
  EXPECT_EQ(Read(doc).resizeMethod, 4);

  VideoProcSettings spline = ReadText(ConfigText(
      "<resolution width=\"640\" height=\"480\" resizemethod=\"spline36\" />"
      "<framerate num=\"25\" denom=\"1\" />"));
  // An unsupported resize method falls back to 0 and the conversion goes on, as the frame rate
  // shows. Writing the record then leaves the attribute out, so the name is lost for good.
  EXPECT_EQ(spline.resizeMethod, 0);
  EXPECT_EQ(spline.frameRateNum, 25);
  SettingsToXML(tables, &doc, &spline);
  EXPECT_FALSE(HasAttribute(FindConfigElement(doc, "resolution"), "resizemethod"));
}

// Passing a record back is not neutral: the new document is built from the record alone, which has
// no field for the crop and reads the rotation as 0. The border and AI settings do have fields and
// survive.
TEST(Settings, SetSettingsAfterGetSettingsDropsCropAndRotate) {
  KeywordTables tables;
  TiXmlDocument doc;
  ASSERT_EQ(ReplaceConfigFromText(
                tables,
                ConfigText(kSizeAndRate +
                           "<crop left=\"8\" top=\"0\" right=\"8\" bottom=\"0\" />"
                           "<rotate>90</rotate><bordercolor r=\"1\" g=\"2\" b=\"3\" a=\"4\" />"
                           "<aisr model=\"upconv7\" hwa=\"1\" hwa_engine=\"2\" luid_low=\"3\" "
                           "luid_high=\"4\" />")
                    .c_str(),
                &doc),
            S_OK);
  VideoProcSettings s = Read(doc);
  ASSERT_EQ(ReplaceConfigFromSettings(tables, &s, &doc), S_OK);
  EXPECT_EQ(FindConfigElement(doc, "crop"), nullptr);
  EXPECT_EQ(FindConfigElement(doc, "rotate"), nullptr);
  VideoProcSettings again = Read(doc);
  EXPECT_EQ(again.borderOn, 1);
  // r=1, g=2, b=3, a=4 with alpha in the top byte.
  EXPECT_EQ(again.borderColor, 0x04010203u);
  EXPECT_EQ(again.aiModel, 1);
  EXPECT_EQ(again.hwaEngine, 2);
  EXPECT_EQ(again.luidHigh, 4);
}

// Each text stops the conversion at one element; the record keeps what came
// before and zeros from there on.
TEST(Settings, BadElementStopsTheConversion) {
  const std::string aisr =
      "<aisr model=\"espcn\" hwa=\"1\" hwa_engine=\"1\" luid_low=\"1\" luid_high=\"1\" />";
  // Elements are converted in a fixed order, whatever their order in the text: quality, colour
  // space, resolution, placement, pixel aspect, border, frame rate, start time, frame structure,
  // aisr. Each check pairs a field set before the stop with one still 0 after it. Some cases show
  // the opposite, input that is tolerated and does not stop anything.
  struct Case {
    const char* name;
    std::string text;
    void (*expect)(const VideoProcSettings&);
  } cases[] = {
      {"wrong root", "<config>" + kSizeAndRate + "</config>",
       [](const VideoProcSettings& s) { EXPECT_EQ(s.width, 0u); }},
      {"unknown quality", ConfigText("<quality>best</quality>" + kSizeAndRate),
       [](const VideoProcSettings& s) { EXPECT_EQ(s.width, 0u); }},
      {"bad lumarange",
       ConfigText("<quality>low</quality><colorspace matrixcoefficients=\"bt709\" "
                  "lumarange=\"full\">yv12</colorspace>" + kSizeAndRate + aisr),
       [](const VideoProcSettings& s) {
         EXPECT_EQ(s.quality, 1);
         // This is the code of yv12, not a sign of a skipped field: the colour space is stored
         // first, then the matrix, then the range, as the next case confirms with nv12.
         EXPECT_EQ(s.colorSpace, 0);
         EXPECT_EQ(s.matrix, 2);
         EXPECT_EQ(s.fullRange, 0);
         EXPECT_EQ(s.width, 0u);
         EXPECT_EQ(s.parX, 0);
         EXPECT_EQ(s.aiModel, 0);
       }},
      {"bad matrix", ConfigText("<colorspace matrixcoefficients=\"bt2020\">nv12</colorspace>" + kSizeAndRate),
       [](const VideoProcSettings& s) {
         EXPECT_EQ(s.colorSpace, 1);
         EXPECT_EQ(s.width, 0u);
       }},
      {"bad matrix ignored for rgb",
       ConfigText("<colorspace matrixcoefficients=\"bt2020\" lumarange=\"x\">rgb32</colorspace>" + kSizeAndRate),
       [](const VideoProcSettings& s) {
         // For an RGB output the matrix and range attributes are not looked at, so their bad
         // values do no harm.
         EXPECT_EQ(s.colorSpace, 2);
         EXPECT_EQ(s.width, 640u);
         EXPECT_EQ(s.frameRateNum, 25);
       }},
      {"no resolution", ConfigText("<quality>high</quality><framerate num=\"1\" denom=\"1\" />"),
       [](const VideoProcSettings& s) {
         EXPECT_EQ(s.quality, 2);
         // The resolution is required; without it a valid frame rate further on is never reached.
         EXPECT_EQ(s.frameRateNum, 0);
       }},
      {"unknown placement", ConfigText(kSizeAndRate + "<frameplacement>centre</frameplacement>"),
       [](const VideoProcSettings& s) {
         EXPECT_EQ(s.width, 640u);
         EXPECT_EQ(s.parX, 0);
       }},
      {"aspect height 0", ConfigText(kSizeAndRate + "<pixelaspectratio width=\"3\" height=\"0\" /><bordercolor r=\"1\" g=\"1\" b=\"1\" a=\"1\" />"),
       [](const VideoProcSettings& s) {
         EXPECT_EQ(s.parX, 3);
         // Both terms are stored before the zero stops the conversion, so the record can hold an
         // unusable ratio.
         EXPECT_EQ(s.parY, 0);
         EXPECT_EQ(s.borderOn, 0);
       }},
      {"aspect with one term", ConfigText(kSizeAndRate + "<pixelaspectratio height=\"2\" />"),
       [](const VideoProcSettings& s) {
         // A missing term counts as 1, unlike an explicit 0, and the conversion continues.
         EXPECT_EQ(s.parX, 1);
         EXPECT_EQ(s.parY, 2);
         EXPECT_EQ(s.frameRateNum, 25);
       }},
      {"border missing alpha", ConfigText(kSizeAndRate + "<bordercolor r=\"1\" g=\"1\" b=\"1\" />"),
       [](const VideoProcSettings& s) {
         // An incomplete colour only leaves the border off; the frame rate after it is still read.
         EXPECT_EQ(s.borderOn, 0);
         EXPECT_EQ(s.frameRateNum, 25);
       }},
      {"denominator 0", ConfigText("<resolution width=\"64\" height=\"48\" /><framerate num=\"5\" denom=\"0\" /><starttime27mhz>9</starttime27mhz>"),
       [](const VideoProcSettings& s) {
         // The numerator remains although the zero denominator stops the conversion before the
         // start time.
         EXPECT_EQ(s.frameRateNum, 5);
         EXPECT_EQ(s.startTime, 0);
       }},
      {"interlaced without dominance",
       ConfigText(kSizeAndRate + "<starttime27mhz>9</starttime27mhz><framestructure>interlaced</framestructure>" + aisr),
       [](const VideoProcSettings& s) {
         EXPECT_EQ(s.startTime, 9);
         EXPECT_EQ(s.frameStructure, 0);
         EXPECT_EQ(s.aiModel, 0);
       }},
      {"bad deinterlace method",
       ConfigText(kSizeAndRate + "<framestructure dominance=\"topfieldfirst\" deinterlacemethod=\"best\">interlaced</framestructure>" + aisr),
       [](const VideoProcSettings& s) {
         // The field order is stored before the method is examined, so it stays while everything
         // later is 0.
         EXPECT_EQ(s.frameStructure, 1);
         EXPECT_EQ(s.deintMethod, 0);
         EXPECT_EQ(s.aiModel, 0);
       }},
      {"unknown conversion and model read as 0",
       ConfigText(kSizeAndRate + "<framerate num=\"9\" denom=\"9\" conversionmethod=\"x\" />"
                  "<aisr model=\"huge\" hwa=\"1\" />"),
       [](const VideoProcSettings& s) {
         // The first of two framerate elements is the one read, hence 25 and not 9.
         EXPECT_EQ(s.frameRateNum, 25);
         EXPECT_EQ(s.frcMethod, 0);
         EXPECT_EQ(s.aiModel, 0);
         // An unknown model becomes 0 without stopping, so the attributes beside it still count.
         EXPECT_EQ(s.hwa, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.expect(ReadText(c.text));
  }
}

TEST(ConfigReplace, RejectedTextLeavesTheDocumentIntact) {
  KeywordTables tables;
  TiXmlDocument doc;
  BuildDefaultDocument(&doc);
  const std::string before = PrintConfigDocument(doc);
  EXPECT_EQ(ReplaceConfigFromText(tables, nullptr, &doc), E_POINTER);
  EXPECT_EQ(ReplaceConfigFromText(tables, "<configuration><resolution", &doc), E_INVALIDARG);
  EXPECT_EQ(ReplaceConfigFromText(tables, ConfigText("<rotate>45</rotate>" + kSizeAndRate).c_str(), &doc),
            E_INVALIDARG);
  VideoProcSettings bad = Fresh();
  bad.width = 8193;
  EXPECT_EQ(ReplaceConfigFromSettings(tables, &bad, &doc), E_INVALIDARG);
  EXPECT_EQ(ReplaceConfigFromSettings(tables, nullptr, &doc), E_POINTER);
  // Checked once after all five refused calls: a change made by any of them would still show,
  // since no call in between succeeds.
  EXPECT_EQ(PrintConfigDocument(doc), before);
}

TEST(ConfigReplace, AisrIsAppendedOnlyWhenMissing) {
  KeywordTables tables;
  TiXmlDocument doc;
  ASSERT_EQ(ReplaceConfigFromText(tables, ConfigText(kSizeAndRate).c_str(), &doc), S_OK);
  // Only aisr is added, at the end and with zero values; other absent elements stay absent.
  EXPECT_EQ(PrintConfigDocument(doc),
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
            "<configuration>\n"
            "\t<resolution width=\"640\" height=\"480\" />\n"
            "\t<framerate num=\"25\" denom=\"1\" />\n"
            "\t<aisr model=\"none\" hwa=\"0\" hwa_engine=\"0\" luid_low=\"0\" luid_high=\"0\" />\n"
            "</configuration>\n");

  const std::string withAisr = ConfigText(
      "<aisr model=\"upconv7\" hwa=\"1\" hwa_engine=\"0\" luid_low=\"0\" luid_high=\"0\" />" +
      kSizeAndRate);
  ASSERT_EQ(ReplaceConfigFromText(tables, withAisr.c_str(), &doc), S_OK);
  const TiXmlElement* root = ConfigRoot(doc);
  // An aisr element that came with the text keeps its place at the front, and no second one is
  // appended.
  EXPECT_STREQ(root->FirstChildElement()->Value(), "aisr");
  EXPECT_EQ(root->FirstChildElement("aisr")->NextSiblingElement("aisr"), nullptr);
}

}  // namespace
