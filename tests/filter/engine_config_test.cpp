/*
 * Builds small XML configuration bodies, converts each to engine records through
 * ConfigToEngineRecords and checks the resulting numbers. The string helpers assemble a body, Map
 * parses and converts it, and the tests compare fields of the returned Records. Most tests are
 * tables of named cases run in a loop, each case with a fresh document, so no result carries over
 * to the next. Elements outside the required set are tested for their fallback values as well as
 * for their recognised ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "config_text.h"
#include "filter/config_document.h"
#include "filter/engine_config.h"

namespace {

// Carries the result code along with the three output records, so that a test can check hr before
// it reads any field.
struct Records {
  HRESULT hr;
  VideoFormat format;
  ProcessingConfig config;
  EngineOptions options;
};

// The default counts, 4 buffers against a minimum of 2, give syncFirstStage 0, so only the test of
// that option passes others. The tables and the document are destroyed on return, so a pointer
// into either of them left in the result would dangle.
Records Map(const std::string& body, int32_t allocatorBuffers = 4, int32_t inputMin = 2) {
  KeywordTables tables;
  TiXmlDocument doc;
  // A parse failure is recorded without stopping, because a fatal assertion cannot be used in a
  // function that returns a value. The conversion still runs afterwards, so a malformed body may
  // report a second failure from the caller's check of hr.
  EXPECT_TRUE(ParseConfigText(ConfigText(body).c_str(), &doc)) << body;
  Records r;
  r.hr = ConfigToEngineRecords(tables, doc, allocatorBuffers, inputMin, &r.format, &r.config,
                               &r.options);
  return r;
}

// The text in extra goes inside the resolution tag, so it has to be attributes, such as
// resizemethod, and not child elements.
std::string Size(int w, int h, const char* extra = "") {
  return "<resolution width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
         "\" " + extra + " />";
}
const std::string kRate = "<framerate num=\"50\" denom=\"2\" />";
// Conversion fails when the aisr element is absent, so even a document that wants no AI model must
// carry this one.
const std::string kNoAi =
    "<aisr model=\"none\" hwa=\"0\" hwa_engine=\"0\" luid_low=\"0\" luid_high=\"0\" />";
// Supplies the three required elements and puts extra after them. An element repeated in extra
// therefore comes second in the document; tests that need their own resolution attributes, frame
// rate or aisr join the pieces by hand.
std::string Doc(const std::string& extra, int w = 720, int h = 576) {
  return Size(w, h) + kRate + kNoAi + extra;
}

// Pins the defaults when just the required elements are given. The rate stays 50/2 and is not
// reduced to 25/1, pixel aspect falls back to 1:1, and the options reserved and threaded are -1,
// not 0.
TEST(ConfigToEngineRecords, MinimalDocument) {
  Records r = Map(Doc(""));
  ASSERT_EQ(r.hr, S_OK);
  EXPECT_EQ(r.format.width, 720);
  EXPECT_EQ(r.format.height, 576);
  EXPECT_EQ(r.format.pixelCode, PIXEL_YV12);
  EXPECT_EQ(r.format.matrix, 1);
  EXPECT_EQ(r.format.fullRange, 0);
  EXPECT_EQ(r.format.palette, nullptr);
  EXPECT_EQ(r.format.paletteCount, 0);
  EXPECT_EQ(r.format.parX, 1);
  EXPECT_EQ(r.format.parY, 1);
  EXPECT_EQ(r.format.fieldOrder, 0);
  EXPECT_EQ(r.format.rotation, 0);
  EXPECT_EQ(r.format.startTime, 0);
  EXPECT_EQ(r.config.frameRateNum, 50);
  EXPECT_EQ(r.config.frameRateDen, 2);
  EXPECT_EQ(r.config.pulldownMode, 0);
  EXPECT_EQ(r.config.upscaleKernel, 0);
  EXPECT_EQ(r.config.superResolution, 0);
  EXPECT_EQ(r.config.aiModel, 0);
  EXPECT_EQ(r.config.borderOn, 0);
  EXPECT_EQ(r.config.zoom, 0.0);
  EXPECT_EQ(r.config.frcMethod, 0);
  EXPECT_EQ(r.config.deintMethod, 0);
  EXPECT_EQ(r.config.quality, 0);
  EXPECT_EQ(r.options.reserved, -1);
  EXPECT_EQ(r.options.threaded, -1);
  EXPECT_EQ(r.options.syncFirstStage, 0);
  EXPECT_EQ(r.options.stageFlags, 0);
}

// Without a recognised matrix name, YV12 and NV12 take matrix 2 once the width reaches 1280 or the
// height reaches 720, and 1 below both. So 1279x719 gives 1, while 1279x720 and 1280x100 give 2. A
// recognised name overrides the size, and the RGB formats report matrix 0 and range 0 whatever the
// attributes say.
TEST(ConfigToEngineRecords, ColourSpaces) {
  struct Case {
    const char* name;
    std::string doc;
    int32_t pixelCode, matrix, fullRange;
  } cases[] = {
      {"nv12 1280x720", Doc("<colorspace>nv12</colorspace>", 1280, 720), PIXEL_NV12, 2, 0},
      {"nv12 1279x719", Doc("<colorspace>nv12</colorspace>", 1279, 719), PIXEL_NV12, 1, 0},
      {"nv12 1279x720", Doc("<colorspace>nv12</colorspace>", 1279, 720), PIXEL_NV12, 2, 0},
      {"no element 1280x100", Doc("", 1280, 100), PIXEL_YV12, 2, 0},
      {"yv12 named bt709, full range",
       Doc("<colorspace matrixcoefficients=\"bt709\" lumarange=\"0_255\">yv12</colorspace>"),
       PIXEL_YV12, 2, 1},
      {"yv12 named bt601 at HD",
       Doc("<colorspace matrixcoefficients=\"bt601\" lumarange=\"16_235\">yv12</colorspace>", 1920, 1080),
       PIXEL_YV12, 1, 0},
      {"unknown matrix follows the size",
       Doc("<colorspace matrixcoefficients=\"bt2020\" lumarange=\"x\">yv12</colorspace>", 1920, 1080),
       PIXEL_YV12, 2, 0},
      {"rgb32 ignores the colour attributes",
       Doc("<colorspace matrixcoefficients=\"bt709\" lumarange=\"0_255\">rgb32</colorspace>"),
       PIXEL_RGB32, 0, 0},
      {"argb32", Doc("<colorspace>argb32</colorspace>"), PIXEL_ARGB32, 0, 0},
  };
  for (const Case& c : cases) {
    // Adds the case name to failure messages, since every case fails on the same source lines.
    SCOPED_TRACE(c.name);
    Records r = Map(c.doc);
    // Fatal on purpose: after a failed conversion the fields mean nothing. It leaves the whole
    // test, so later cases in the table do not run.
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.format.pixelCode, c.pixelCode);
    EXPECT_EQ(r.format.matrix, c.matrix);
    EXPECT_EQ(r.format.fullRange, c.fullRange);
  }
}

// An unknown colour space is refused, unlike an unknown matrix, kernel or quality, which falls
// back to a default. Matching is case-sensitive, so YV12 in capitals fails where yv12 passes. Zero
// and negative widths are refused too.
TEST(ConfigToEngineRecords, RefusedDocuments) {
  const std::string cases[] = {
      Size(720, 576) + kRate,                         // no aisr
      kRate + kNoAi,                                  // no resolution
      Size(720, 576) + kNoAi,                         // no framerate
      Doc("<colorspace />"),                          // colour space without text
      Doc("<colorspace>yuy2</colorspace>"),
      Doc("<colorspace>YV12</colorspace>"),
      Doc("", 0, 576),
      Doc("", -720, 576),
  };
  for (const std::string& body : cases) EXPECT_EQ(Map(body).hr, E_FAIL) << body;

  // Calls the converter directly because the document must stay unparsed, with no root element at
  // all, and Map always parses something. Only the return value is checked; the records are not
  // read.
  KeywordTables tables;
  TiXmlDocument empty;
  Records r;
  EXPECT_EQ(ConfigToEngineRecords(tables, empty, 4, 2, &r.format, &r.config, &r.options), E_FAIL);
}

// Threading is switched off, 0 instead of -1, when the width exceeds 4320 or the height exceeds
// 2304; either one is enough, and 4320x2304 itself is still within the limit. One resizemethod
// sets both kernels, and superresolution also raises its own flag.
TEST(ConfigToEngineRecords, ThreadingAndKernels) {
  struct Case {
    const char* name;
    std::string doc;
    int32_t threaded, up, down, superResolution;
  } cases[] = {
      {"4321x480", Doc("", 4321, 480), 0, 0, 0, 0},
      {"4320x2305", Doc("", 4320, 2305), 0, 0, 0, 0},
      {"4320x2304", Doc("", 4320, 2304), -1, 0, 0, 0},
      {"superresolution", Size(720, 576, "resizemethod=\"superresolution\"") + kRate + kNoAi, -1, 1, 1, 1},
      {"spline36", Size(720, 576, "resizemethod=\"spline36\"") + kRate + kNoAi, -1, 4, 4, 0},
      {"bicubic", Size(720, 576, "resizemethod=\"bicubic\"") + kRate + kNoAi, -1, 2, 2, 0},
      {"unknown kernel", Size(720, 576, "resizemethod=\"nearest\"") + kRate + kNoAi, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Records r = Map(c.doc);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.options.threaded, c.threaded);
    EXPECT_EQ(r.config.upscaleKernel, c.up);
    EXPECT_EQ(r.config.downscaleKernel, c.down);
    EXPECT_EQ(r.config.superResolution, c.superResolution);
  }
}

// Stretch discards both the aspect and the zoom level, giving 0:0 and 0.0. A missing
// pixelaspectratio element means 1:1, but an element lacking one attribute yields 0 for that side.
// The zoom values 0.5 and 1.0 are exact in binary, so comparing doubles for equality works here.
TEST(ConfigToEngineRecords, PlacementAndPixelAspect) {
  struct Case {
    const char* name;
    std::string extra;
    int32_t parX, parY;
    double zoom;
  } cases[] = {
      {"standard with 16:15", "<frameplacement zoomlevel=\"0.5\">standard</frameplacement>"
                              "<pixelaspectratio width=\"16\" height=\"15\" />", 16, 15, 0.5},
      {"standard without aspect", "<frameplacement zoomlevel=\"1\">standard</frameplacement>", 1, 1, 1.0},
      {"stretch whatever the aspect", "<frameplacement zoomlevel=\"0.5\">stretch</frameplacement>"
                                      "<pixelaspectratio width=\"16\" height=\"15\" />", 0, 0, 0.0},
      {"no placement reads the aspect", "<pixelaspectratio width=\"12\" height=\"11\" />", 12, 11, 0.0},
      {"aspect attribute missing reads 0", "<frameplacement>standard</frameplacement>"
                                           "<pixelaspectratio width=\"12\" />", 12, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Records r = Map(Doc(c.extra));
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.format.parX, c.parX);
    EXPECT_EQ(r.format.parY, c.parY);
    EXPECT_EQ(r.config.zoom, c.zoom);
  }
}

// Interlaced content counts as bottom field first (3) unless dominance says topfieldfirst (2), and
// the deinterlace method is kept even for progressive frames. Rotation is stored as clockwise
// quarter turns, so 270 counterclockwise becomes 1 and 90 counterclockwise becomes 3. Angles such
// as 45 are ignored rather than refused. In stageFlags, bit 1 marks rotation and bit 2 an AI
// model, so both together give 3.
TEST(ConfigToEngineRecords, FieldsRotationAndStages) {
  const std::string upconv =
      "<aisr model=\"upconv7\" hwa=\"1\" hwa_engine=\"2\" luid_low=\"-1\" luid_high=\"7\" />";
  struct Case {
    const char* name;
    std::string doc;
    int32_t fieldOrder, deint, rotation, stageFlags, aiModel;
  } cases[] = {
      {"bottom field first", Doc("<framestructure dominance=\"bottomfieldfirst\" deinterlacemethod=\"bob\">interlaced</framestructure>"), 3, 3, 0, 0, 0},
      {"interlaced without dominance", Doc("<framestructure>interlaced</framestructure>"), 3, 0, 0, 0, 0},
      {"other dominance", Doc("<framestructure dominance=\"x\">interlaced</framestructure>"), 3, 0, 0, 0, 0},
      {"top field first", Doc("<framestructure dominance=\"topfieldfirst\" deinterlacemethod=\"motioncompensated\">interlaced</framestructure>"), 2, 5, 0, 0, 0},
      {"progressive keeps the method", Doc("<framestructure deinterlacemethod=\"weave\">progressive</framestructure>"), 0, 1, 0, 0, 0},
      {"unknown structure", Doc("<framestructure deinterlacemethod=\"blend\">mixed</framestructure>"), 0, 2, 0, 0, 0},
      {"rotate 90", Doc("<rotate>90</rotate>"), 0, 0, 1, 1, 0},
      {"rotate 270 counterclockwise", Doc("<rotate direction=\"counterclockwise\">270</rotate>"), 0, 0, 1, 1, 0},
      {"rotate 90 counterclockwise", Doc("<rotate direction=\"counterclockwise\">90</rotate>"), 0, 0, 3, 1, 0},
      {"rotate 180 counterclockwise", Doc("<rotate direction=\"counterclockwise\">180</rotate>"), 0, 0, 2, 1, 0},
      {"rotate 0", Doc("<rotate>0</rotate>"), 0, 0, 0, 0, 0},
      {"rotate 45", Doc("<rotate>45</rotate>"), 0, 0, 0, 0, 0},
      {"AI model", Size(720, 576) + kRate + upconv, 0, 0, 0, 2, 1},
      {"AI model with rotation keeps both stages", Size(720, 576) + kRate + upconv + "<rotate>180</rotate>", 0, 0, 2, 3, 1},
      {"unknown AI model", Size(720, 576) + kRate + "<aisr model=\"big\" hwa=\"1\" />", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Records r = Map(c.doc);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.format.fieldOrder, c.fieldOrder);
    EXPECT_EQ(r.config.deintMethod, c.deint);
    EXPECT_EQ(r.format.rotation, c.rotation);
    EXPECT_EQ(r.options.stageFlags, c.stageFlags);
    EXPECT_EQ(r.config.aiModel, c.aiModel);
  }
  // The hardware fields need a separate look because the table has no columns for them. A luid_low
  // of -1 in the text must arrive as the unsigned value 0xFFFFFFFF, with its bits preserved.
  Records ai = Map(Size(720, 576) + kRate + upconv);
  EXPECT_EQ(ai.config.hwa, 1);
  EXPECT_EQ(ai.config.hwaEngine, 2);
  EXPECT_EQ(ai.config.luidLow, 0xFFFFFFFFu);
  EXPECT_EQ(ai.config.luidHigh, 7);
}

// The border colour is packed as alpha, red, green, blue from the high byte down, keeping the low
// 8 bits of each component. With r=256, g=1, b=2, a=3 the red byte wraps to 0 and the result is
// 0x03000102. Missing components read as 0, alpha included, yet the border still counts as on.
TEST(ConfigToEngineRecords, BorderQualityRateAndStartTime) {
  struct Case {
    const char* name;
    std::string extra;
    int32_t borderOn;
    uint32_t borderColor;
    int32_t quality, frcMethod;
  } cases[] = {
      {"opaque red", "<bordercolor r=\"255\" g=\"0\" b=\"0\" a=\"255\" />", 1, 0xFFFF0000u, 0, 0},
      {"256 keeps the low byte", "<bordercolor r=\"256\" g=\"1\" b=\"2\" a=\"3\" />", 1, 0x03000102u, 0, 0},
      {"only r", "<bordercolor r=\"255\" />", 1, 0x00FF0000u, 0, 0},
      {"quality high", "<quality>high</quality>", 0, 0, 2, 0},
      {"quality unknown", "<quality>best</quality>", 0, 0, 0, 0},
      {"mc hq", "<framerate num=\"1\" denom=\"1\" conversionmethod=\"motioncompensated_hq\" />", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Records r = Map(Doc(c.extra));
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.config.borderOn, c.borderOn);
    EXPECT_EQ(r.config.borderColor, c.borderColor);
    EXPECT_EQ(r.config.quality, c.quality);
    EXPECT_EQ(r.config.frcMethod, c.frcMethod);  // the first framerate is the one read
  }
  // Built without Doc so that this framerate is the first one and its conversion method is read.
  // It also follows aisr, which shows that the order of the elements does not matter. The start
  // time lies outside the 32-bit range, so truncation on the way would show; at 27 MHz it is -1000
  // seconds.
  Records r = Map(Size(64, 64) + kNoAi +
                  "<framerate num=\"60000\" denom=\"1001\" conversionmethod=\"motioncompensated\" />"
                  "<starttime27mhz>-27000000000</starttime27mhz>");
  ASSERT_EQ(r.hr, S_OK);
  EXPECT_EQ(r.config.frameRateNum, 60000);
  EXPECT_EQ(r.config.frameRateDen, 1001);
  EXPECT_EQ(r.config.frcMethod, 2);
  EXPECT_EQ(r.format.startTime, -27000000000LL);
}

// With a minimum of 2, the first stage is synchronous when the buffer count is at or below it: 2
// gives 1 and 3 gives 0, and zero or negative counts also give 1. With a minimum of 0 the option
// stays 0, even for 0 buffers, where the comparison alone would hold.
TEST(ConfigToEngineRecords, SynchronousHeadFromTheAllocatorCount) {
  struct Case {
    int32_t buffers, inputMin, sync;
  } cases[] = {
      {2, 2, 1}, {3, 2, 0}, {0, 2, 1}, {-5, 2, 1}, {1, 0, 0}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    Records r = Map(Doc(""), c.buffers, c.inputMin);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.options.syncFirstStage, c.sync) << c.buffers << " buffers, inputMin " << c.inputMin;
  }
}

}  // namespace
