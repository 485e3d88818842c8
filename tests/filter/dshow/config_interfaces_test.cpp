// The configuration interfaces by filter state and output connection.
#include <gtest/gtest.h>

#include <cstring>

#include "filter_rig.h"
#include "graph/com_scope.h"

using namespace katest;

namespace {

struct ConfigInterfaces : ::testing::Test {
  kagraph::ComScope com;
};

std::string GetXml(CFilter* f) {
  char* text = nullptr;
  EXPECT_EQ(S_OK, f->GetXMLConfig(&text));
  std::string s = text ? text : "";
  CoTaskMemFree(text);
  return s;
}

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
  std::memset(&s, 0xAB, sizeof s);
  ASSERT_EQ(S_OK, rig.filter->GetSettings(&s));
  EXPECT_EQ(640u, s.width);
  EXPECT_EQ(480u, s.height);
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
  EXPECT_EQ(0u, xml.find("<?xml"));
  EXPECT_NE(std::string::npos, xml.find("\n\t<resolution"));
}

TEST_F(ConfigInterfaces, RefusalsLeaveTheDocument) {
  FilterRig rig;
  const std::string before = GetXml(rig.filter);
  EXPECT_EQ(E_INVALIDARG, rig.filter->SetXMLConfig("<configuration><bogus/></configuration>"));
  VideoProcSettings bad = ValidSettings();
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

TEST_F(ConfigInterfaces, RulesByStateAndOutputConnection) {
  FilterRig rig;
  const std::string text = ConfigText("nv12", 320, 240);
  VideoProcSettings s = ValidSettings();

  // Paused with the output unconnected: the text is refused, the record taken.
  ASSERT_EQ(S_OK, rig.filter->Pause());
  EXPECT_EQ(E_FAIL, rig.filter->SetXMLConfig(text.c_str()));
  EXPECT_EQ(S_OK, rig.filter->SetSettings(&s));
  ASSERT_EQ(S_OK, rig.filter->Stop());

  // Stopped and unconnected: both are taken.
  EXPECT_EQ(S_OK, rig.filter->SetXMLConfig(text.c_str()));
  EXPECT_EQ(S_OK, rig.filter->SetSettings(&s));

  // A connected output fixes the configuration in every state.
  ASSERT_EQ(S_OK, rig.ConnectOutput());
  EXPECT_EQ(E_FAIL, rig.filter->SetXMLConfig(text.c_str()));
  EXPECT_EQ(E_FAIL, rig.filter->SetSettings(&s));
  VideoProcSettings read;
  EXPECT_EQ(S_OK, rig.filter->GetSettings(&read));
  EXPECT_EQ(320u, read.width);
}
