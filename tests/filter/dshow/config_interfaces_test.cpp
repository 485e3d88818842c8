// The configuration interfaces by filter state and output connection.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "filter_rig.h"
#include "filter/config_document.h"
#include "graph/com_scope.h"

#include <oleauto.h>

using namespace katest;

namespace {

// The fixture's member is built before each test body and destroyed after it, so it outlives every
// FilterRig a body creates; the rig's constructor already calls CoCreateInstance.
struct ConfigInterfaces : ::testing::Test {
  kagraph::ComScope com;
};

// The filter hands over a text that the caller must free with CoTaskMemFree. A failed call is
// reported but does not stop the test; a null text becomes an empty string.
std::string GetXml(CFilter* f) {
  char* text = nullptr;
  EXPECT_EQ(S_OK, f->GetXMLConfig(&text));
  std::string s = text ? text : "";
  CoTaskMemFree(text);
  return s;
}

// A record the filter accepts, with every field not named here at zero. Tests spoil one field of
// it, so a refusal can only come from that field.
VideoProcSettings ValidSettings() {
  VideoProcSettings s = {};
  s.colorSpace = 1;
  s.width = 320;
  s.height = 240;
  s.parX = s.parY = 1;
  s.frameRateNum = 25;
  s.frameRateDen = 1;
  return s;
}

}  // namespace

TEST_F(ConfigInterfaces, FreshFilterAndPointerChecks) {
  FilterRig rig;
  VideoProcSettings s;
  // A field that GetSettings failed to write would keep this pattern and differ from each value
  // expected below.
  std::memset(&s, 0xAB, sizeof s);
  ASSERT_EQ(S_OK, rig.filter->GetSettings(&s));
  EXPECT_EQ(640u, s.width);
  EXPECT_EQ(480u, s.height);
  // Together with the denominator this is 30000/1000, or 30 frames a second.
  EXPECT_EQ(30000, s.frameRateNum);
  EXPECT_EQ(1000, s.frameRateDen);
  EXPECT_EQ(1, s.parX);
  EXPECT_EQ(1, s.parY);
  EXPECT_EQ(0, s.alignmentGap);
  EXPECT_EQ(0, s.colorSpace);

  EXPECT_EQ(E_POINTER, rig.filter->GetSettings(nullptr));
  EXPECT_EQ(E_POINTER, rig.filter->SetSettings(nullptr));
  EXPECT_EQ(E_POINTER, rig.filter->SetXMLConfig(nullptr));
  EXPECT_EQ(E_POINTER, rig.filter->GetXMLConfig(nullptr));
  const std::string xml = GetXml(rig.filter);
  // Position 0 means that nothing, not even white space, comes before the declaration.
  EXPECT_EQ(0u, xml.find("<?xml"));
  EXPECT_NE(std::string::npos, xml.find("\n\t<resolution"));
}

TEST_F(ConfigInterfaces, RefusalsLeaveTheDocument) {
  FilterRig rig;
  // One print taken before both refusals and compared after them covers the text path and the
  // record path together.
  const std::string before = GetXml(rig.filter);
  EXPECT_EQ(E_INVALIDARG, rig.filter->SetXMLConfig("<configuration><bogus/></configuration>"));
  VideoProcSettings bad = ValidSettings();
  // The rest of the record is valid, so the zoom alone causes the refusal.
  bad.zoom = 1.5;
  EXPECT_EQ(E_INVALIDARG, rig.filter->SetSettings(&bad));
  EXPECT_EQ(before, GetXml(rig.filter));

  // Without an "aisr" element one is appended as the root's last child.
  ASSERT_EQ(S_OK, rig.Configure(ConfigText("nv12", 320, 240)));
  const std::string after = GetXml(rig.filter);
  EXPECT_NE(std::string::npos,
            after.find("<aisr model=\"none\" hwa=\"0\" hwa_engine=\"0\" luid_low=\"0\" "
                       "luid_high=\"0\" />\n</configuration>"));
}

// The same text and record are used throughout, so a changed answer comes from the filter's state
// or connection and not from the contents.
TEST_F(ConfigInterfaces, RulesByStateAndOutputConnection) {
  FilterRig rig;
  const std::string text = ConfigText("nv12", 320, 240);
  VideoProcSettings s = ValidSettings();

  // Paused with the output unconnected: the text is refused, the record taken.
  ASSERT_EQ(S_OK, rig.filter->Pause());
  EXPECT_EQ(E_FAIL, rig.filter->SetXMLConfig(text.c_str()));
  EXPECT_EQ(S_OK, rig.filter->SetSettings(&s));
  // Without this stop the next pair of calls would still meet the paused state.
  ASSERT_EQ(S_OK, rig.filter->Stop());

  // Stopped and unconnected: both are taken.
  EXPECT_EQ(S_OK, rig.filter->SetXMLConfig(text.c_str()));
  EXPECT_EQ(S_OK, rig.filter->SetSettings(&s));

  // A connected output fixes the configuration in every state.
  ASSERT_EQ(S_OK, rig.ConnectOutput());
  // The graph has not been run and the input is still unconnected, so the output connection alone
  // is what turns both setters away.
  EXPECT_EQ(E_FAIL, rig.filter->SetXMLConfig(text.c_str()));
  EXPECT_EQ(E_FAIL, rig.filter->SetSettings(&s));
  VideoProcSettings read;
  // Reading stays allowed while connected. The width is the 320 taken over before the connection
  // was made.
  EXPECT_EQ(S_OK, rig.filter->GetSettings(&read));
  EXPECT_EQ(320u, read.width);
}

namespace {

const char kSize[] = "<resolution width=\"640\" height=\"480\" /><framerate num=\"25\" denom=\"1\" />";

// Puts the body after a size and rate that are valid, so that a refusal is due to the body or the
// declaration. Neither is escaped: references and control characters reach the parser as written.
// An empty declaration leaves the root element first.
std::string Doc(const std::string& body, const std::string& declaration =
                                             "<?xml version=\"1.0\" encoding=\"utf-8\" ?>") {
  return declaration + "<configuration>" + kSize + body + "</configuration>";
}

}  // namespace

// What GetXMLConfig prints, SetXMLConfig takes back, and the print stays the
// same over further rounds: for texts with control characters, character
// references, white space and markup that TinyXML prints differently from
// how it reads them.
TEST_F(ConfigInterfaces, PrintedConfigurationIsTakenBackUnchanged) {
  struct Case {
    const char* name;
    // Some literals are split, as in "\x1f" "2", because a hexadecimal escape takes in every hex
    // digit that follows and would otherwise read as \x1f2.
    std::string text;
    HRESULT first;  // SetXMLConfig's answer to the text itself
  } cases[] = {
      {"raw control characters", Doc("<starttime27mhz>1\x01\x1f" "2</starttime27mhz>"
                                     "<aisr model=\"a\x02\tb\nc\rd\" hwa=\"0\" hwa_engine=\"0\" "
                                     "luid_low=\"0\" luid_high=\"0\" />"), S_OK},
      {"control character references", Doc("<starttime27mhz>1&#x01;&#2;2</starttime27mhz>"
                                           "<aisr model=\"&#x9;&#xA;&#xD;&#x1F;\" hwa=\"0\" "
                                           "hwa_engine=\"0\" luid_low=\"0\" luid_high=\"0\" />"), S_OK},
      {"escaped entity text", Doc("<starttime27mhz>1&amp;#x41;&amp;amp;</starttime27mhz>"), S_OK},
      {"quotes and brackets", Doc("<aisr model=\"&quot;'&apos;&lt;&gt;&amp;\" hwa=\"0\" "
                                  "hwa_engine=\"0\" luid_low=\"0\" luid_high=\"0\" />"), S_OK},
      {"eight-bit bytes", Doc("<starttime27mhz>\xC3\xA9\xFF&#xE9;&#x10FFFF;</starttime27mhz>"), S_OK},
      {"latin-1 declaration", Doc("<starttime27mhz>&#xE9;\xE9</starttime27mhz>",
                                  "<?xml version=\"1.0\" encoding=\"latin1\" ?>"), S_OK},
      // Without UTF-8 a reference keeps only its low byte: here a NUL.
      {"latin-1 reference beyond a byte", Doc("<starttime27mhz>&#x100;</starttime27mhz>",
                                              "<?xml version=\"1.0\" encoding=\"latin1\" ?>"),
       E_INVALIDARG},
      {"no declaration", Doc("<starttime27mhz>&#x3;</starttime27mhz>", ""), S_OK},
      {"byte-order mark", Doc("", "\xEF\xBB\xBF<?xml version=\"1.0\" ?>"), S_OK},
      {"quote in the declaration", Doc("", "<?xml version=\"1.0&quot;\" encoding=\"ut&quot;f-8\" ?>"), S_OK},
      {"ampersand in the declaration", Doc("", "<?xml version=\"1&amp;.0\" ?>"), S_OK},
      {"control character in the declaration", Doc("", "<?xml version=\"1.0\x01\" ?>"), S_OK},
      {"space from a reference at a text's end", Doc("<starttime27mhz>&#x20;12&#x9;</starttime27mhz>"), S_OK},
      {"text beside the elements", Doc("\x01<!-- a\x01 &amp; -- b -->&#x2;"), S_OK},
      {"cdata", Doc("<starttime27mhz><![CDATA[5\x01<>&]]></starttime27mhz>"), S_OK},
      {"markup inside an element", Doc("<starttime27mhz>5<x y=\"&#x3;\">&#x4;</x></starttime27mhz>"), S_OK},
      {"reference to nothing", Doc("<starttime27mhz>&#;</starttime27mhz>"), E_INVALIDARG},
      {"reference to NUL in a text", Doc("<starttime27mhz>1&#x0;</starttime27mhz>"), E_INVALIDARG},
      {"reference to NUL in a value", Doc("<aisr model=\"none&#0;\" hwa=\"0\" hwa_engine=\"0\" "
                                          "luid_low=\"0\" luid_high=\"0\" />"), E_INVALIDARG},
      {"text that is only a space reference", Doc("<starttime27mhz>&#x20;</starttime27mhz>"), E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new filter for each case keeps one case's configuration from showing up in the print of
    // the next.
    FilterRig rig;
    const HRESULT first = rig.Configure(c.text);
    EXPECT_EQ(c.first, first);
    // After a refusal the filter still holds its former document, so a print would say nothing
    // about this text.
    if (first != S_OK) continue;
    // This first print is the reference for all rounds. It is not compared with the case's own
    // text, which may be spelled differently, for example with a reference where the print has the
    // character.
    const std::string printed = GetXml(rig.filter);
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(S_OK, rig.Configure(printed)) << "round " << round << "\n" << printed;
      EXPECT_EQ(printed, GetXml(rig.filter)) << "round " << round;
    }
  }
}

// The control characters and references come back as the same characters.
TEST_F(ConfigInterfaces, PrintedValuesKeepTheirCharacters) {
  FilterRig rig;
  // The value holds a raw control character, a tab written as a reference, and an escaped
  // ampersand followed by "#x41;". Read once, that last part is the six characters "&#x41;"; if a
  // print failed to escape the ampersand again, the next reading would turn them into "A".
  ASSERT_EQ(S_OK, rig.Configure(Doc("<aisr model=\"a\x02&#x9;b&amp;#x41;\" hwa=\"0\" hwa_engine=\"0\" "
                                    "luid_low=\"0\" luid_high=\"0\" />")));
  // Feeding the print back makes the value checked below one that has been printed twice and
  // parsed three times.
  ASSERT_EQ(S_OK, rig.Configure(GetXml(rig.filter)));
  TiXmlDocument doc;
  ASSERT_TRUE(ParseConfigText(GetXml(rig.filter).c_str(), &doc));
  EXPECT_STREQ("a\x02\tb&#x41;", AttributeText(FindConfigElement(doc, "aisr"), "model"));
}

// A host learns why beside E_INVALIDARG: the COM error object of the thread.
TEST_F(ConfigInterfaces, RefusalLeavesItsReasonInTheErrorObject) {
  FilterRig rig;
  const struct {
    std::function<HRESULT()> set;
    const wchar_t* reason;
  } cases[] = {
      {[&] { return rig.Configure(ConfigText("yv12", 640, 8193)); },
       L"\"resolution\": 640 x 8193 is outside 30 x 20 to 8192 x 8192"},
      {[&] {
         VideoProcSettings s = ValidSettings();
         // One below the smallest height of 20, as 8193 in the case before is one above the
         // largest of 8192. The text's reason names the element, the record's reason names the
         // fields.
         s.height = 19;
         return rig.filter->SetSettings(&s);
       },
       L"width x height 320 x 19 is outside 30 x 20 to 8192 x 8192"},
  };
  for (const auto& c : cases) {
    // Clears the thread's error object, so that a reason left by the previous case cannot pass for
    // this one's.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(E_INVALIDARG, c.set());
    IErrorInfo* info = nullptr;
    // GetErrorInfo answers S_FALSE and gives no object when none was set, so the test must stop
    // here before info is used. On success the caller owns the reference and releases it below.
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    BSTR description = nullptr;
    EXPECT_EQ(S_OK, info->GetDescription(&description));
    EXPECT_STREQ(c.reason, description);
    SysFreeString(description);
    info->Release();
  }
}
