// What both pages share: title and size, connecting and disconnecting, the
// dirty flag, and the refused Apply.
#include <gtest/gtest.h>

#include "../config_text.h"
#include "fake_filter.h"
#include "filter/pages/page_ids.h"
#include "filter/pages/settings_page.h"
#include "filter/pages/xml_page.h"
#include "page_harness.h"

namespace {

// The name becomes the last part of the test name through the lambda given to
// INSTANTIATE_TEST_SUITE_P, so it must be unique and made of letters, digits or underscores.
struct PageKind {
  const char* name;
  PageDriver::CreateFn create;
  int dialogId;
};

const PageKind kPages[] = {
    {"settings", CProp::CreateInstance, IDD_SETTINGS_PAGE},
    {"xml", CProp2::CreateInstance, IDD_XML_PAGE},
};

// Handles no message, so the dialog keeps the default behaviour and no page code can change its
// size.
INT_PTR CALLBACK PlainDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The size a dialog of the template has on this display.
SIZE TemplatePixels(int dialogId) {
  // A null instance means the running executable, so the dialog templates must be linked into the
  // test program as well.
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(dialogId), GetDesktopWindow(),
                                   PlainDialog, 0);
  RECT r = {};
  // The window rectangle is in screen coordinates, so width and height come from subtracting its
  // edges.
  GetWindowRect(dialog, &r);
  DestroyWindow(dialog);
  return {r.right - r.left, r.bottom - r.top};
}

class BothPages : public testing::TestWithParam<PageKind> {};

TEST_P(BothPages, PageInfoGivesTheTitleAndTheDialogSize) {
  PageDriver driver(GetParam().create);
  ASSERT_NE(nullptr, driver.page());
  PROPPAGEINFO info = {};
  // Asked before any Connect or Activate: the page has to know its title and size without an
  // object and without its dialog. The title is allocated for the caller, who frees it with
  // CoTaskMemFree.
  ASSERT_EQ(S_OK, driver.page()->GetPageInfo(&info));
  EXPECT_STREQ(L"Loka Video Processor", info.pszTitle);
  CoTaskMemFree(info.pszTitle);
  EXPECT_GT(info.size.cx, 0);
  EXPECT_GT(info.size.cy, 0);
  // A positive size is required even without a display. The exact comparison needs a real window
  // to measure, so it runs just where one can be made.
  if (HaveDisplay()) {
    SIZE expected = TemplatePixels(GetParam().dialogId);
    EXPECT_EQ(expected.cx, info.size.cx);
    EXPECT_EQ(expected.cy, info.size.cy);
  }
}

TEST_P(BothPages, ConnectHoldsOneReferenceAndDisconnectReleasesIt) {
  // Declared outside the inner block so that it outlives the driver and its count can still be
  // read after the page is gone.
  FakeFilter filter;
  {
    PageDriver driver(GetParam().create);
    ASSERT_EQ(S_OK, driver.Connect(filter.Unknown()));
    // One reference is the fake's own and one is the page's. A page that also kept a second one,
    // or leaked the interface it asked for, would show 3.
    EXPECT_EQ(2, filter.refs);
    ASSERT_EQ(S_OK, driver.Connect(filter.Unknown()));  // connected again: still one reference
    EXPECT_EQ(2, filter.refs);
    ASSERT_EQ(S_OK, driver.Disconnect());
    EXPECT_EQ(1, filter.refs);
    EXPECT_EQ(S_OK, driver.Disconnect());  // nothing left to release
    ASSERT_EQ(S_OK, driver.Connect(filter.Unknown()));
  }
  EXPECT_EQ(1, filter.refs);  // a page destroyed while connected lets go too
  EXPECT_EQ(0, filter.sets);
}

TEST_P(BothPages, ObjectWithoutTheInterfaceIsRefused) {
  PageDriver driver(GetParam().create);
  // Any COM object without the filter's interfaces will do, and the site is at hand. Its count
  // starts at 1 and must be back there after the refusal.
  TestSite notAFilter;
  EXPECT_EQ(E_NOINTERFACE, driver.Connect(&notAFilter));
  EXPECT_EQ(1, notAFilter.refs);
}

TEST_P(BothPages, FillingDoesNotMarkDirtyButEveryCommandDoes) {
  KA_REQUIRE_DISPLAY();
  FakeFilter filter;
  PageDriver driver(GetParam().create);
  ASSERT_EQ(S_OK, driver.Connect(filter.Unknown()));
  ASSERT_EQ(S_OK, driver.Activate());
  // Setting the text of an edit control raises EN_CHANGE just as typing does, so the page has to
  // ignore commands that arrive while it fills its own controls.
  EXPECT_FALSE(driver.Dirty());
  EXPECT_EQ(0, driver.site.dirtyNotes);
  // A command that changes nothing counts as well.
  SendMessageW(driver.dialog(), WM_COMMAND, MAKEWPARAM(IDC_QUALITY, CBN_SETFOCUS), 0);
  EXPECT_TRUE(driver.Dirty());
  EXPECT_EQ(1, driver.site.dirtyNotes);
  driver.Type(IDC_WIDTH, "1280");
  // One Type may notify more than once, so the test asks for more than one note in total and not
  // for an exact number.
  EXPECT_LT(1, driver.site.dirtyNotes);
  ASSERT_EQ(S_OK, driver.Apply());
  EXPECT_FALSE(driver.Dirty());
  EXPECT_STREQ("1280", filter.Attr("resolution", "width"));
}

TEST_P(BothPages, RefusedApplyShowsTheMessageAndRefillsTheControls) {
  KA_REQUIRE_DISPLAY();
  FakeFilter filter;
  PageDriver driver(GetParam().create);
  ASSERT_EQ(S_OK, driver.Connect(filter.Unknown()));
  ASSERT_EQ(S_OK, driver.Activate());
  // Taken before the edits, to show later that the refused Apply left the filter's configuration
  // as it was.
  std::string before = filter.Text();
  driver.Type(IDC_WIDTH, "1280");
  driver.Choose(IDC_QUALITY, "High");
  // Makes the fake refuse new settings. It is set after Connect and Activate, so those still
  // succeed.
  filter.outputConnected = true;
  // Must exist before Apply: the message box is modal, and without the hook the test would wait
  // for a user.
  MessageBoxCatcher catcher;
  EXPECT_EQ(S_OK, driver.Apply());  // the frame still closes normally
  ASSERT_EQ(1u, catcher.boxes.size());
  EXPECT_EQ("Error", catcher.boxes[0].caption);
  EXPECT_EQ(std::vector<std::string>{"Could not apply settings"}, catcher.boxes[0].texts);
  EXPECT_EQ(std::vector<std::string>{"OK"}, catcher.boxes[0].buttons);
  EXPECT_EQ(before, filter.Text());
  // The typed 1280 and the chosen High are gone; the controls show the filter's values again.
  EXPECT_EQ("640", driver.Text(IDC_WIDTH));
  EXPECT_EQ("Normal", driver.Selected(IDC_QUALITY));
}

// Edits survive the dialog: Deactivate reads them, and an Apply after it
// sends them without touching the destroyed dialog.
TEST_P(BothPages, ApplyAfterDeactivateSendsTheEdits) {
  KA_REQUIRE_DISPLAY();
  FakeFilter filter;
  PageDriver driver(GetParam().create);
  ASSERT_EQ(S_OK, driver.Connect(filter.Unknown()));
  ASSERT_EQ(S_OK, driver.Activate());
  driver.Type(IDC_HEIGHT, "576");
  driver.Choose(IDC_COLOR_SPACE, "RGB32");
  ASSERT_EQ(S_OK, driver.Deactivate());
  ASSERT_EQ(S_OK, driver.Apply());
  EXPECT_STREQ("576", filter.Attr("resolution", "height"));
  // The combo label is upper case, while the configuration holds the lower-case word.
  EXPECT_STREQ("rgb32", ElementText(filter.Element("colorspace")));
  // Activated again, the page shows its copy.
  ASSERT_EQ(S_OK, driver.Activate());
  // This is a new dialog, since Deactivate destroyed the first one, so the 576 cannot be left over
  // in an old control.
  EXPECT_EQ("576", driver.Text(IDC_HEIGHT));
}

INSTANTIATE_TEST_SUITE_P(Pages, BothPages, testing::ValuesIn(kPages),
                         [](const testing::TestParamInfo<PageKind>& p) { return p.param.name; });

// Both kinds of bad text end in E_FAIL, and both counts return to 1, so a failed Connect keeps no
// reference. The same page is used twice, which also shows that one failure leaves it ready for
// another try.
TEST(XmlPage, ConnectFailsWithoutReadableConfiguration) {
  FakeFilter noText, broken;
  noText.giveNoText = true;
  broken.giveBrokenText = true;
  PageDriver driver(CProp2::CreateInstance);
  EXPECT_EQ(E_FAIL, driver.Connect(noText.Unknown()));
  EXPECT_EQ(E_FAIL, driver.Connect(broken.Unknown()));
  EXPECT_EQ(1, noText.refs);
  EXPECT_EQ(1, broken.refs);
}

}  // namespace
