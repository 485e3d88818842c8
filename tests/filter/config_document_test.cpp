#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "config_text.h"
#include "filter/config_document.h"
#include "filter/config_keywords.h"
#include "filter/config_validate.h"

namespace {

TEST(ConfigDocument, DefaultDocumentPrintsExactly) {
  TiXmlDocument doc;
  BuildDefaultDocument(&doc);
  EXPECT_EQ(PrintConfigDocument(doc),
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
            "<configuration>\n"
            "\t<resolution width=\"640\" height=\"480\" />\n"
            "\t<framerate num=\"30000\" denom=\"1000\" />\n"
            "</configuration>\n");
}

TEST(ConfigDocument, NestedElementsIndentOneTabPerLevel) {
  TiXmlDocument doc;
  ASSERT_TRUE(ParseConfigText(
      "<configuration><quality>high</quality><a><b x=\"1\"/></a></configuration>", &doc));
  EXPECT_EQ(PrintConfigDocument(doc),
            "<configuration>\n"
            "\t<quality>high</quality>\n"
            "\t<a>\n"
            "\t\t<b x=\"1\" />\n"
            "\t</a>\n"
            "</configuration>\n");
}

TEST(ConfigDocument, NumbersReadLikeTheCLibrary) {
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"42", 42},          {"  -7", -7},        {"+3", 3},
      {"12abc", 12},       {"abc", 0},          {"", 0},
      {"0x10", 0},         {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadIntText(c.text), c.expected) << c.text;
    TiXmlElement element("e");
    element.SetAttribute("v", c.text);
    EXPECT_EQ(ReadIntAttribute(&element, "v"), c.expected) << c.text;
  }
  TiXmlElement empty("e");
  EXPECT_EQ(ReadIntAttribute(&empty, "v"), 0);
  EXPECT_EQ(ReadDecimalAttribute(&empty, "v"), 0.0);
  EXPECT_EQ(ReadInt64Text("-123456789012"), -123456789012LL);
  EXPECT_EQ(ReadInt64Text(nullptr), 0);
}

TEST(ConfigKeywords, FindKeyByNameMatchesExactly) {
  KeywordTables tables;
  auto it = FindKeyByName(tables.resizeMethod, "superresolution");
  ASSERT_NE(it, tables.resizeMethod.end());
  EXPECT_EQ(it->code, 4);
  EXPECT_EQ(FindKeyByName(tables.resizeMethod, "spline36"), tables.resizeMethod.end());
  EXPECT_EQ(FindKeyByName(tables.colorSpace, "YV12"), tables.colorSpace.end());
  EXPECT_EQ(FindKeyByName(tables.colorSpace, nullptr), tables.colorSpace.end());
  EXPECT_STREQ(tables.aiModel.KeywordOf(2), "espcn");
  EXPECT_EQ(tables.matrix.KeywordOf(0), nullptr);
}

struct ValidationCase {
  const char* name;
  std::string text;
  bool valid;
};

std::string Wrap(const std::string& body) { return ConfigText(body); }
std::string WithSizeAndRate(const std::string& body) { return ConfigText(kSizeAndRate + body); }

TEST(ValidateXMLConfig, Table) {
  const ValidationCase cases[] = {
      {"size and rate only", Wrap(kSizeAndRate), true},
      {"unknown element", WithSizeAndRate("<resolutoin width=\"1\" height=\"1\" />"), false},
      {"upper-case element name", WithSizeAndRate("<Quality>normal</Quality>"), false},
      {"width zero", Wrap("<resolution width=\"0\" height=\"480\" /><framerate num=\"1\" denom=\"1\" />"), false},
      {"width not numeric", Wrap("<resolution width=\"wide\" height=\"480\" /><framerate num=\"1\" denom=\"1\" />"), false},
      {"width absent", Wrap("<resolution height=\"480\" /><framerate num=\"1\" denom=\"1\" />"), false},
      {"width negative", Wrap("<resolution width=\"-640\" height=\"480\" /><framerate num=\"1\" denom=\"1\" />"), false},
      {"width huge", Wrap("<resolution width=\"123456789012345678901\" height=\"40\" /><framerate num=\"1\" denom=\"1\" />"), false},
      {"smallest size", Wrap("<resolution width=\"30\" height=\"20\" /><framerate num=\"1\" denom=\"1\" />"), true},
      {"largest size", Wrap("<resolution width=\"8192\" height=\"8192\" /><framerate num=\"1\" denom=\"1\" />"), true},
      {"width 29", Wrap("<resolution width=\"29\" height=\"480\" /><framerate num=\"1\" denom=\"1\" />"), false},
      {"height 19", Wrap("<resolution width=\"640\" height=\"19\" /><framerate num=\"1\" denom=\"1\" />"), false},
      {"width 16", Wrap("<resolution width=\"16\" height=\"480\" /><framerate num=\"1\" denom=\"1\" />"), false},
      {"width 8193", Wrap("<resolution width=\"8193\" height=\"480\" /><framerate num=\"1\" denom=\"1\" />"), false},
      {"height 8193", Wrap("<resolution width=\"640\" height=\"8193\" /><framerate num=\"1\" denom=\"1\" />"), false},
      {"resolution with text", Wrap("<resolution width=\"64\" height=\"48\">x</resolution><framerate num=\"1\" denom=\"1\" />"), false},
      {"framerate denom zero", Wrap("<resolution width=\"64\" height=\"48\" /><framerate num=\"1\" denom=\"0\" />"), false},
      // A frame must last at least one 100 ns unit of a sample time.
      {"framerate period one unit", Wrap("<resolution width=\"64\" height=\"48\" /><framerate num=\"10000000\" denom=\"1\" />"), true},
      {"framerate period below one unit", Wrap("<resolution width=\"64\" height=\"48\" /><framerate num=\"10000001\" denom=\"1\" />"), false},
      {"framerate largest terms", Wrap("<resolution width=\"64\" height=\"48\" /><framerate num=\"2147483647\" denom=\"215\" />"), true},
      {"framerate largest terms too fast", Wrap("<resolution width=\"64\" height=\"48\" /><framerate num=\"2147483647\" denom=\"214\" />"), false},
      {"framerate negative too fast", Wrap("<resolution width=\"64\" height=\"48\" /><framerate num=\"-20000000\" denom=\"1\" />"), false},
      {"resolution without framerate", Wrap("<resolution width=\"640\" height=\"480\" />"), false},
      {"framerate without resolution", Wrap("<framerate num=\"1\" denom=\"1\" />"), false},
      {"rotate 45", WithSizeAndRate("<rotate>45</rotate>"), false},
      {"rotate 270", WithSizeAndRate("<rotate direction=\"sideways\">270</rotate>"), true},
      {"rotate 0", WithSizeAndRate("<rotate>0</rotate>"), true},
      {"rotate without digits", WithSizeAndRate("<rotate>none</rotate>"), true},
      {"rotate without text", WithSizeAndRate("<rotate />"), false},
      {"interlaced without dominance", WithSizeAndRate("<framestructure>interlaced</framestructure>"), false},
      {"interlaced bad dominance", WithSizeAndRate("<framestructure dominance=\"top\">interlaced</framestructure>"), false},
      {"interlaced bottom first", WithSizeAndRate("<framestructure dominance=\"bottomfieldfirst\">interlaced</framestructure>"), true},
      {"progressive with any attributes", WithSizeAndRate("<framestructure dominance=\"x\" deinterlacemethod=\"y\">progressive</framestructure>"), true},
      {"unknown frame structure", WithSizeAndRate("<framestructure>mixed</framestructure>"), false},
      {"bad matrix is not examined", WithSizeAndRate("<colorspace matrixcoefficients=\"bt2020\" lumarange=\"x\">yv12</colorspace>"), true},
      {"colour space upper case", WithSizeAndRate("<colorspace>YV12</colorspace>"), false},
      {"colour space without text", WithSizeAndRate("<colorspace />"), false},
      {"quality keyword", WithSizeAndRate("<quality>high</quality>"), true},
      {"quality unknown", WithSizeAndRate("<quality>best</quality>"), false},
      {"placement stretch", WithSizeAndRate("<frameplacement zoomlevel=\"junk\">stretch</frameplacement>"), true},
      {"placement unknown", WithSizeAndRate("<frameplacement>centre</frameplacement>"), false},
      {"aisr with a bad model", WithSizeAndRate("<aisr model=\"huge\" hwa=\"0\" hwa_engine=\"0\" luid_low=\"0\" luid_high=\"0\" />"), true},
      {"aisr missing luid_high", WithSizeAndRate("<aisr model=\"none\" hwa=\"0\" hwa_engine=\"0\" luid_low=\"0\" />"), false},
      {"crop complete", WithSizeAndRate("<crop left=\"a\" top=\"0\" right=\"0\" bottom=\"0\" />"), true},
      {"crop missing bottom", WithSizeAndRate("<crop left=\"0\" top=\"0\" right=\"0\" />"), false},
      {"bordercolor missing alpha", WithSizeAndRate("<bordercolor r=\"0\" g=\"0\" b=\"0\" />"), false},
      {"pixel aspect height zero", WithSizeAndRate("<pixelaspectratio width=\"1\" height=\"0\" />"), false},
      {"pixel aspect 1:5", WithSizeAndRate("<pixelaspectratio width=\"1\" height=\"5\" />"), true},
      {"pixel aspect 5:1", WithSizeAndRate("<pixelaspectratio width=\"5\" height=\"1\" />"), true},
      {"pixel aspect 10:51", WithSizeAndRate("<pixelaspectratio width=\"10\" height=\"51\" />"), false},
      {"pixel aspect 51:10", WithSizeAndRate("<pixelaspectratio width=\"51\" height=\"10\" />"), false},
      {"pixel aspect negative terms", WithSizeAndRate("<pixelaspectratio width=\"-1\" height=\"-1\" />"), false},
      {"pixel aspect one negative term", WithSizeAndRate("<pixelaspectratio width=\"-4\" height=\"3\" />"), false},
      {"start time with text", WithSizeAndRate("<starttime27mhz>junk</starttime27mhz>"), true},
      {"start time empty", WithSizeAndRate("<starttime27mhz />"), false},
      {"two good resolutions", WithSizeAndRate("<resolution width=\"64\" height=\"48\" />"), true},
      {"second resolution bad", WithSizeAndRate("<resolution width=\"0\" height=\"48\" />"), false},
      {"second resolution too small", WithSizeAndRate("<resolution width=\"8\" height=\"8\" />"), false},
      {"comments between elements", WithSizeAndRate("<!-- note -->"), true},
      {"wrong root", "<config>" + kSizeAndRate + "</config>", false},
      {"empty root", "<configuration />", false},
      {"root with only text", "<configuration>text</configuration>", false},
      {"not xml", "resolution 640x480", false},
      {"truncated", Wrap(kSizeAndRate).substr(0, 60), false},
      {"empty text", "", false},
      {"unclosed attribute quote", Wrap("<resolution width=\"640 height=\"480\" />"), false},
  };
  KeywordTables tables;
  for (const ValidationCase& c : cases) {
    EXPECT_EQ(ValidateXMLConfig(tables, c.text.c_str()), c.valid) << c.name;
  }
  EXPECT_FALSE(ValidateXMLConfig(tables, nullptr));
}

// A refusal names the element and the value at fault.
TEST(ValidateXMLConfig, RefusalNamesWhatWasRefused) {
  const struct {
    std::string text;
    const char* named;
  } cases[] = {
      {Wrap("<resolution width=\"16\" height=\"480\" /><framerate num=\"1\" denom=\"1\" />"),
       "\"resolution\": 16 x 480 is outside 30 x 20 to 8192 x 8192"},
      {WithSizeAndRate("<pixelaspectratio width=\"1\" height=\"6\" />"),
       "\"pixelaspectratio\": 1:6 is not a ratio of positive terms from 1:5 to 5:1"},
      {WithSizeAndRate("<quality>best</quality>"), "\"quality\": \"best\" is not one of its keywords"},
      {WithSizeAndRate("<resolutoin />"), "unknown element \"resolutoin\""},
      {WithSizeAndRate("<rotate>45</rotate>"), "\"rotate\": \"45\" is not 0, 90, 180 or 270"},
      {WithSizeAndRate("<bordercolor r=\"0\" g=\"0\" b=\"0\" />"), "\"bordercolor\": has no \"a\""},
      {Wrap("<resolution width=\"640\" height=\"480\" />"), "\"framerate\" is missing"},
      {"<config>" + kSizeAndRate + "</config>", "the root element is \"config\""},
      {Wrap(kSizeAndRate + "<quality>"), "the text does not parse: "},
      {Wrap(kSizeAndRate + "<starttime27mhz>&#0;</starttime27mhz>"), "character reference to NUL"},
  };
  KeywordTables tables;
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(ValidateXMLConfig(tables, c.text.c_str(), &why)) << c.text;
    EXPECT_NE(std::string::npos, why.find(c.named)) << why;
  }
}

// The size is judged before the parser runs: a text over 64 KiB is refused
// whatever it holds, one of exactly 64 KiB is taken.
TEST(ValidateXMLConfig, TextsOver64KiBAreRefused) {
  KeywordTables tables;
  const std::string head = Wrap(kSizeAndRate + "<!--");
  const std::string tail = "-->" + std::string("</configuration>");
  std::string fits = head.substr(0, head.size() - std::string("</configuration>").size());
  fits += std::string(kMaxConfigTextBytes - fits.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(kMaxConfigTextBytes, fits.size());
  EXPECT_TRUE(ValidateXMLConfig(tables, fits.c_str()));

  std::string over = fits;
  over.insert(over.size() - tail.size(), "x");
  std::string why;
  EXPECT_FALSE(ValidateXMLConfig(tables, over.c_str(), &why));
  EXPECT_EQ("the text is longer than 65536 bytes", why);

  // Many attributes on one element, the text that made parsing take minutes.
  std::string attributes = "<quality";
  for (int i = 0; attributes.size() < 2 * kMaxConfigTextBytes; ++i)
    attributes += " a" + std::to_string(i) + "=\"\"";
  EXPECT_FALSE(ValidateXMLConfig(tables, WithSizeAndRate(attributes + ">normal</quality>").c_str()));
}

TEST(ValidateXMLConfig, DeepNestingIsRejectedWithoutRecursing) {
  KeywordTables tables;
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  EXPECT_FALSE(ValidateXMLConfig(tables, WithSizeAndRate("<quality>normal" + deep).c_str()));
  for (int i = 0; i < 200000; ++i) deep += "</a>";
  EXPECT_FALSE(ValidateXMLConfig(tables, WithSizeAndRate("<quality>normal" + deep + "</quality>").c_str()));

  // Constructs the parser ends earlier than they seem to must not hide the
  // nesting behind them.
  const std::string hiders[] = {"<?xml version=\"1.0\" >", "<?pi >", "<!DOCTYPE x>",
                                "<!-- c -->", "<![CDATA[x]]>"};
  for (const std::string& hider : hiders) {
    std::string text = hider + "<configuration>";
    for (int i = 0; i < 100000; ++i) text += "<a>";
    EXPECT_FALSE(ValidateXMLConfig(tables, text.c_str())) << hider;
  }

  // Modest nesting inside an element whose children are not examined still
  // passes, as do self-closed and quoted markup that look like start tags.
  std::string modest = "<quality>normal";
  for (int i = 0; i < 20; ++i) modest += "<a t=\"</b>\"><c/>";
  for (int i = 0; i < 20; ++i) modest += "</a>";
  modest += "</quality>";
  EXPECT_TRUE(ValidateXMLConfig(tables, WithSizeAndRate(modest).c_str()));
}

}  // namespace
