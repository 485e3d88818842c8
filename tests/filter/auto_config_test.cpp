/*
 * Checks how a default configuration is derived from the type of the connected input. A frame
 * duration is first turned into a rate fraction on its own, then whole media types go through
 * DefaultXMLFromMediaType and the resulting document is compared as printed text. Where the type
 * has a readable size, the same document is also passed to ConfigToEngineRecords, so its text and
 * the records made from it must agree. Types without a readable format block must still give a
 * complete document, with size 0 x 0 and the fallback rate.
 */
#include <gtest/gtest.h>

#include <climits>

#include "filter/auto_config.h"
#include "filter/config_document.h"
#include "filter/engine_config.h"
#include "media_type_builder.h"

namespace {

// Expected as the last element of the generated documents. The comparison is on exact text, so the
// tab, the attribute order and the newline count too.
const char* const kNoAisr =
    "\t<aisr model=\"none\" hwa=\"0\" hwa_engine=\"0\" luid_low=\"0\" luid_high=\"0\" />\n";

// Durations are in 100 ns units, so the rate in thousandths is 10,000,000,000 / t: 417000 gives
// 23980.8, rounded to 23981 over 1000. The NTSC durations come back over 1001 instead, 333666 and
// 333667 both as 30000/1001, while 333333 stays 30000/1000. A duration of 1 would give
// 10,000,000,000, which is held at INT32_MAX.
TEST(AutoConfig, FrameRateFromAverageTime) {
  struct Case {
    int64_t t;
    int32_t num, denom;
  } cases[] = {
      {0, 25000, 1000},        {417083, 24000, 1001}, {333666, 30000, 1001},
      {333667, 30000, 1001},   {166833, 60000, 1001}, {400000, 25000, 1000},
      {333333, 30000, 1000},   {416667, 24000, 1000}, {417000, 23981, 1000},
      {-400000, 25000, 1000},  // unknown, not a negative rate
      {30000000000LL, 1, 1000},  // slower than a frame per 3000 s still counts 1
      {1, INT32_MAX, 1000},
  };
  for (const Case& c : cases) {
    FrameRate r = FrameRateFromAvgTime(c.t);
    EXPECT_EQ(r.num, c.num) << c.t;
    EXPECT_EQ(r.denom, c.denom) << c.t;
  }
}

std::string Print(const TiXmlDocument& doc) { return PrintConfigDocument(doc); }

TEST(AutoConfig, DocumentFromTheInputType) {
  struct Case {
    const char* name;
    bool vih2;
    LONG w, h;
    // The rectangle wins over the header's size when it is not empty: 704 of 720 columns give
    // width 704. An empty one falls back to the header, where a height of -576 is written as 576.
    RECT source;
    // Plain arithmetic on 720 columns would make 16:9 a pixel aspect of 64:45; the expected 16:11
    // is what 704 columns give, 16 x 576 / (9 x 704). Square pixels and zero terms produce no
    // pixelaspectratio element.
    DWORD aspectX, aspectY;
    REFERENCE_TIME avgTime;
    const char* body;
  } cases[] = {
      {"narrower source rectangle", false, 720, 576, {0, 0, 704, 576}, 0, 0, 400000,
       "\t<resolution width=\"704\" height=\"576\" />\n"
       "\t<framerate num=\"25000\" denom=\"1000\" />\n"},
      {"empty source rectangle, top-down", false, 720, -576, {0, 0, 0, 0}, 0, 0, 333667,
       "\t<resolution width=\"720\" height=\"576\" />\n"
       "\t<framerate num=\"30000\" denom=\"1001\" />\n"},
      {"anamorphic PAL", true, 720, 576, {0, 0, 0, 0}, 16, 9, 0,
       "\t<resolution width=\"720\" height=\"576\" />\n"
       "\t<pixelaspectratio width=\"16\" height=\"11\" />\n"
       "\t<framerate num=\"25000\" denom=\"1000\" />\n"},
      {"square VIDEOINFOHEADER2", true, 1920, 1080, {0, 0, 1920, 1080}, 16, 9, 166833,
       "\t<resolution width=\"1920\" height=\"1080\" />\n"
       "\t<framerate num=\"60000\" denom=\"1001\" />\n"},
      {"zero aspect terms", true, 640, 480, {0, 0, 0, 0}, 0, 0, 417083,
       "\t<resolution width=\"640\" height=\"480\" />\n"
       "\t<framerate num=\"24000\" denom=\"1001\" />\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMediaType type(MEDIASUBTYPE_YUY2, c.vih2, c.w, c.h);
    *type.Source() = c.source;
    // Only VIDEOINFOHEADER2 has picture aspect fields, so the aspect terms of the other cases go
    // unused.
    if (c.vih2) {
      type.Vih2()->dwPictAspectRatioX = c.aspectX;
      type.Vih2()->dwPictAspectRatioY = c.aspectY;
      type.Vih2()->AvgTimePerFrame = c.avgTime;
    } else {
      type.Vih()->AvgTimePerFrame = c.avgTime;
    }
    TiXmlDocument doc;
    BuildDefaultDocument(&doc);  // replaced, not extended
    DefaultXMLFromMediaType(&doc, type.Get());
    EXPECT_EQ(Print(doc), std::string("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                                      "<configuration>\n") +
                              c.body + kNoAisr + "</configuration>\n");
    // The start of streaming takes it: the input's size and rate, no AI stage.
    KeywordTables tables;
    VideoFormat format;
    ProcessingConfig config;
    EngineOptions options;
    ASSERT_EQ(S_OK, ConfigToEngineRecords(tables, doc, 4, 2, &format, &config, &options));
    const TiXmlElement* resolution = FindConfigElement(doc, "resolution");
    const TiXmlElement* rate = FindConfigElement(doc, "framerate");
    EXPECT_EQ(ReadIntAttribute(resolution, "width"), format.width);
    EXPECT_EQ(ReadIntAttribute(resolution, "height"), format.height);
    EXPECT_EQ(ReadIntAttribute(rate, "num"), config.frameRateNum);
    EXPECT_EQ(ReadIntAttribute(rate, "denom"), config.frameRateDen);
    EXPECT_EQ(0, config.aiModel);
    EXPECT_EQ(0, options.stageFlags);
  }
}

TEST(AutoConfig, OtherFormatBlocksGiveNoSize) {
  TestMediaType type(MEDIASUBTYPE_YUY2, false, 720, 576);
  type.Vih()->AvgTimePerFrame = 333667;
  // The block still holds a valid header with 333667 in it; only its declared kind changes.
  // Getting 25000/1000 rather than 30000/1001 shows that it is not read.
  type.Get()->formattype = FORMAT_MPEGVideo;
  const std::string expected = std::string(
                                   "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                                   "<configuration>\n"
                                   "\t<resolution width=\"0\" height=\"0\" />\n"
                                   "\t<framerate num=\"25000\" denom=\"1000\" />\n") +
                               kNoAisr + "</configuration>\n";
  TiXmlDocument doc;
  DefaultXMLFromMediaType(&doc, type.Get());
  EXPECT_EQ(Print(doc), expected);

  // A block too short for its header counts as another format block.
  type.Get()->formattype = FORMAT_VideoInfo;
  // VIDEOINFOHEADER takes 88 bytes, so a declared length of 40 cannot hold one, although the
  // format type is right again.
  type.Get()->cbFormat = 40;
  DefaultXMLFromMediaType(&doc, type.Get());
  EXPECT_EQ(Print(doc), expected);
  DefaultXMLFromMediaType(&doc, nullptr);
  EXPECT_EQ(Print(doc), expected);
}

}  // namespace
