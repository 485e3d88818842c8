/*
 * Pins down how configuration XML is printed, how its numbers and keywords are read, and which
 * texts ValidateXMLConfig accepts. The validation results lean on the reading rules tested before
 * them: numbers are read leniently, so text without digits counts as 0, while keywords must match
 * exactly, including case. Most validation cases go through one table, where a helper supplies the
 * required elements so that a single addition decides the verdict. The last test feeds extreme
 * nesting, where the point is to get an answer without using up the stack.
 */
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

// An element that holds only text stays on one line, while child elements go on lines of their
// own. The input has no XML declaration, and the printer does not add one.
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

// Leading blanks and a sign are accepted and reading stops at the first character that is no
// digit: "12abc" gives 12, and "0x10" gives 0 because the x ends it. Values out of range stick at
// the nearest 32-bit limit instead of wrapping.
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
    // The same text must give the same number when it is read from an attribute.
    TiXmlElement element("e");
    element.SetAttribute("v", c.text);
    EXPECT_EQ(ReadIntAttribute(&element, "v"), c.expected) << c.text;
  }
  TiXmlElement empty("e");
  // An absent attribute reads as 0, so a caller that sees only the number cannot tell it from a
  // written "0".
  EXPECT_EQ(ReadIntAttribute(&empty, "v"), 0);
  EXPECT_EQ(ReadDecimalAttribute(&empty, "v"), 0.0);
  // Too large for 32 bits, so it shows that the value is not cut or clamped to that range on the
  // way.
  EXPECT_EQ(ReadInt64Text("-123456789012"), -123456789012LL);
  EXPECT_EQ(ReadInt64Text(nullptr), 0);
}

TEST(ConfigKeywords, FindKeyByNameMatchesExactly) {
  KeywordTables tables;
  auto it = FindKeyByName(tables.resizeMethod, "superresolution");
  ASSERT_NE(it, tables.resizeMethod.end());
  EXPECT_EQ(it->code, 4);
  EXPECT_EQ(FindKeyByName(tables.resizeMethod, "spline36"), tables.resizeMethod.end());
  // The lower-case yv12 is a valid colour space in the table further down; here only the case
  // differs, and the lookup finds nothing.
  EXPECT_EQ(FindKeyByName(tables.colorSpace, "YV12"), tables.colorSpace.end());
  EXPECT_EQ(FindKeyByName(tables.colorSpace, nullptr), tables.colorSpace.end());
  EXPECT_STREQ(tables.aiModel.KeywordOf(2), "espcn");
  // The reverse lookup gives null for a code that has no keyword, so a caller must check before
  // using the result as text.
  EXPECT_EQ(tables.matrix.KeywordOf(0), nullptr);
}

struct ValidationCase {
  const char* name;
  std::string text;
  // The expected verdict on the whole text, which fails if any one of its elements is bad.
  bool valid;
};

std::string Wrap(const std::string& body) { return ConfigText(body); }
// Puts a valid resolution and frame rate in front, both of which are required, so that the verdict
// depends on body alone.
std::string WithSizeAndRate(const std::string& body) { return ConfigText(kSizeAndRate + body); }

// Several accepted cases mark where checking stops. Width may be negative or huge, since only a
// value that reads as 0 is refused. Rotation "none" reads as 0 and passes, but an element without
// text does not. Crop needs all four attributes, yet left="a" passes. Dominance matters only for
// interlaced, and bad matrix, zoom level or model values are not examined. An element may occur
// twice, but each occurrence is checked.
TEST(ValidateXMLConfig, Table) {
  // The frame period in 100 ns units is 10000000 * denom / num and must be at least 1, whatever
  // the sign of the rate. With num 2147483647 the limit lies between denom 214 (0.997, refused)
  // and 215 (1.001, accepted). A 32-bit product would overflow long before that.
  const ValidationCase cases[] = {
      {"size and rate only", Wrap(kSizeAndRate), true},
      {"unknown element", WithSizeAndRate("<resolutoin width=\"1\" height=\"1\" />"), false},
      {"upper-case element name", WithSizeAndRate("<Quality>normal</Quality>"), false},
      {"width zero", Wrap("<resolution width=\"0\" height=\"480\" /><framerate num=\"1\" denom=\"1\" />"), false},
      {"width not numeric", Wrap("<resolution width=\"wide\" height=\"480\" /><framerate num=\"1\" denom=\"1\" />"), false},
      {"width absent", Wrap("<resolution height=\"480\" /><framerate num=\"1\" denom=\"1\" />"), false},
      {"width negative", Wrap("<resolution width=\"-640\" height=\"480\" /><framerate num=\"1\" denom=\"1\" />"), true},
      {"width huge", Wrap("<resolution width=\"123456789012345678901\" height=\"4\" /><framerate num=\"1\" denom=\"1\" />"), true},
      {"resolution with text", Wrap("<resolution width=\"2\" height=\"2\">x</resolution><framerate num=\"1\" denom=\"1\" />"), false},
      {"framerate denom zero", Wrap("<resolution width=\"2\" height=\"2\" /><framerate num=\"1\" denom=\"0\" />"), false},
      // A frame must last at least one 100 ns unit of a sample time.
      {"framerate period one unit", Wrap("<resolution width=\"2\" height=\"2\" /><framerate num=\"10000000\" denom=\"1\" />"), true},
      {"framerate period below one unit", Wrap("<resolution width=\"2\" height=\"2\" /><framerate num=\"10000001\" denom=\"1\" />"), false},
      {"framerate largest terms", Wrap("<resolution width=\"2\" height=\"2\" /><framerate num=\"2147483647\" denom=\"215\" />"), true},
      {"framerate largest terms too fast", Wrap("<resolution width=\"2\" height=\"2\" /><framerate num=\"2147483647\" denom=\"214\" />"), false},
      {"framerate negative too fast", Wrap("<resolution width=\"2\" height=\"2\" /><framerate num=\"-20000000\" denom=\"1\" />"), false},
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
      {"start time with text", WithSizeAndRate("<starttime27mhz>junk</starttime27mhz>"), true},
      {"start time empty", WithSizeAndRate("<starttime27mhz />"), false},
      {"two good resolutions", WithSizeAndRate("<resolution width=\"8\" height=\"8\" />"), true},
      {"second resolution bad", WithSizeAndRate("<resolution width=\"0\" height=\"8\" />"), false},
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
  // Null is refused like the empty text in the table.
  EXPECT_FALSE(ValidateXMLConfig(tables, nullptr));
}

TEST(ValidateXMLConfig, DeepNestingIsRejectedWithoutRecursing) {
  KeywordTables tables;
  std::string deep;
  // At this depth, code that used one stack frame per level would run out of stack, so the test
  // depends on the call returning at all as much as on its verdict.
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  EXPECT_FALSE(ValidateXMLConfig(tables, WithSizeAndRate("<quality>normal" + deep).c_str()));
  // Now every start tag has its end tag, so the refusal can no longer be put down to unclosed
  // elements and must come from the depth.
  for (int i = 0; i < 200000; ++i) deep += "</a>";
  EXPECT_FALSE(ValidateXMLConfig(tables, WithSizeAndRate("<quality>normal" + deep + "</quality>").c_str()));

  // Constructs the parser ends earlier than they seem to must not hide the
  // nesting behind them.
  const std::string hiders[] = {"<?xml version=\"1.0\" >", "<?pi >", "<!DOCTYPE x>",
                                "<!-- c -->", "<![CDATA[x]]>"};
  // The first two end at a plain > without the usual ?>. A depth check that went on looking for ?>
  // would skip everything after them and pass the nesting on uncounted.
  for (const std::string& hider : hiders) {
    std::string text = hider + "<configuration>";
    for (int i = 0; i < 100000; ++i) text += "<a>";
    EXPECT_FALSE(ValidateXMLConfig(tables, text.c_str())) << hider;
  }

  // Modest nesting inside an element whose children are not examined still
  // passes, as do self-closed and quoted markup that look like start tags.
  std::string modest = "<quality>normal";
  // Twenty levels, each with two traps: the quoted </b> must not count as an end tag, and <c/>
  // must not open a level. Counting either would throw the depth off.
  for (int i = 0; i < 20; ++i) modest += "<a t=\"</b>\"><c/>";
  for (int i = 0; i < 20; ++i) modest += "</a>";
  modest += "</quality>";
  // Accepted because the text of quality is still the keyword normal and the elements after it are
  // not looked at.
  EXPECT_TRUE(ValidateXMLConfig(tables, WithSizeAndRate(modest).c_str()));
}

}  // namespace
