// A test with one page connected to a filter stand-in and activated, for the
// tests of what a page shows and what its Apply writes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fake_filter.h"
#include "filter/pages/page_ids.h"
#include "page_harness.h"

class OpenPageTest : public testing::Test {
 protected:
  explicit OpenPageTest(PageDriver::CreateFn create) : driver(create) {}
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no display for dialogs";
  }
  // Connects to a filter holding the text and activates the page.
  void Open(const std::string& text) {
    filter.Load(text.c_str());
    ASSERT_TRUE(filter.parsedOk);
    ASSERT_EQ(S_OK, driver.Connect(filter.Unknown()));
    ASSERT_EQ(S_OK, driver.Activate());
  }
  // Marks the page dirty without changing anything, then applies.
  void ApplyUnchanged() {
    SendMessageW(driver.dialog(), WM_COMMAND, MAKEWPARAM(IDC_QUALITY, CBN_SETFOCUS), 0);
    ASSERT_EQ(S_OK, driver.Apply());
  }
  FakeFilter filter;
  PageDriver driver;
};

inline const char kAisrEspcn[] =
    "<aisr model=\"espcn\" hwa=\"1\" hwa_engine=\"2\" luid_low=\"7\" luid_high=\"9\" />";
// What the filter appends to a text without an AI element.
inline const char kNoAisr[] =
    "<aisr model=\"none\" hwa=\"0\" hwa_engine=\"0\" luid_low=\"0\" luid_high=\"0\" />";
