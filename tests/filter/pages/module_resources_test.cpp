// The resources of the built module: the pages' title and dialogs with their
// controls and labels, the side-by-side manifest and the version block.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "filter/pages/page_ids.h"
#include "KaVideoProc.h"
#include "page_harness.h"
#include "wine_path.h"

namespace {

std::wstring ModulePath() { return WinePath(KA_MODULE_PATH); }

// Maps the module afresh for each test and offers its raw resource bytes.
struct Module : testing::Test {
  void SetUp() override {
    // These flags map the file for its resources only: DllMain does not run and imports are not
    // resolved. The handle still works for LoadStringW and CreateDialogParamW.
    module = LoadLibraryExW(ModulePath().c_str(), nullptr,
                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(nullptr, module);
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp fails, so the handle can be null here.
    if (module) FreeLibrary(module);
  }
  // The explicit length keeps zero bytes inside binary resources. A resource that is not found
  // gives an empty string, which callers must check before reading offsets.
  std::string Resource(LPCWSTR type, int id) const {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!found) return "";
    HGLOBAL data = LoadResource(module, found);
    return std::string(static_cast<const char*>(LockResource(data)), SizeofResource(module, found));
  }
  HMODULE module = nullptr;
};

// Returning FALSE leaves every message to the dialog manager, so the controls keep exactly the
// text and styles of the template.
INT_PTR CALLBACK PlainDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

struct Control {
  int id;
  const char* kind;  // window class
};

// Every id the page's code reads, with its kind; ids -1 are labels.
const Control kPage1Controls[] = {
    {IDC_WIDTH, "Edit"},          {IDC_HEIGHT, "Edit"},           {IDC_PAR_X, "Edit"},
    {IDC_PAR_Y, "Edit"},          {IDC_PLACEMENT, "ComboBox"},    {IDC_ZOOM, "Edit"},
    {IDC_RESIZE_METHOD, "ComboBox"}, {IDC_FRAME_RATE_NUM, "Edit"}, {IDC_FRAME_RATE_DEN, "Edit"},
    {IDC_FRC_METHOD, "ComboBox"}, {IDC_FRAME_STRUCTURE, "ComboBox"}, {IDC_DEINT_METHOD, "ComboBox"},
    {IDC_COLOR_SPACE, "ComboBox"}, {IDC_MATRIX, "ComboBox"},       {IDC_FULL_RANGE, "Button"},
    {IDC_QUALITY, "ComboBox"},
};
const Control kPage2Extra[] = {
    {IDC_DOMINANCE, "ComboBox"},  {IDC_CROP_LEFT, "Edit"},   {IDC_CROP_TOP, "Edit"},
    {IDC_CROP_RIGHT, "Edit"},     {IDC_CROP_BOTTOM, "Edit"}, {IDC_COUNTERCLOCKWISE, "Button"},
    {IDC_ROTATE_ANGLE, "ComboBox"}, {IDC_BORDER_R, "Edit"},  {IDC_BORDER_G, "Edit"},
    {IDC_BORDER_B, "Edit"},       {IDC_BORDER_A, "Edit"},    {IDC_START_TIME, "Edit"},
};

// Labels are looked up as whole strings, so they must match the resource text letter for letter,
// spelling and capitals included.
const char* const kPage1Labels[] = {
    "Geometry", "Resolution:", "x", "Pixel Aspect Ratio:", ":", "Placement:",
    "Zoom factor (0.0 = letterbox, 1.0 = crop):", "Resampling Kernel:", "Framerate",
    "Framerate (num/denom):", "/", "Conversion Method:", "Frame stucture", "Frame structure:",
    "Deinterlacing Method:", "Colorspace", "Layout/Format:", "Matrix Coefficients:",
    "Full Range", "Quality:"};
// The doubled ampersand is deliberate: a static control draws it as one, but its window text keeps
// both.
const char* const kPage2Labels[] = {
    "Geometry", "Resolution:", "x", "Pixel Aspect Ratio:", ":", "Placement:",
    "Zoom (0.0 = letterbox, 1.0 = p&&s):", "Resampling Kernel:", "Framerate",
    "Framerate (num/denom):", "/", "Conversion Method:", "Frame Stucture", "Frame Structure:",
    "Field Dominance:", "Deinterlacing Method:", "Colorspace", "Layout/Format:",
    "Matrix Coefficients:", "Full Range", "Quality:", "Crop Source (Pixels)", "Rotate",
    "Counterclockwise", "Angle:", "degrees", "Border Color", "Red:", "Green:", "Blue:",
    "Alpha:", "Start Time (27 MHz units)"};

// Takes the text of every child whatever its class, so check box and group box captions count as
// labels too. The set merges repeated texts, which is why a found label counts exactly 1.
BOOL CALLBACK CollectText(HWND child, LPARAM param) {
  reinterpret_cast<std::set<std::string>*>(param)->insert(WindowText(child));
  return TRUE;
}

// A fatal assertion here leaves only this function, so the caller still goes on to the next
// dialog.
void CheckDialog(HMODULE module, int dialogId, std::vector<Control> controls,
                 const std::vector<const char*>& labels) {
  // A WS_CHILD dialog cannot be created without a parent, so the desktop window serves as one.
  HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(dialogId), GetDesktopWindow(),
                                   PlainDialog, 0);
  ASSERT_NE(nullptr, dialog);
  EXPECT_TRUE(GetWindowLongW(dialog, GWL_STYLE) & WS_CHILD);
  for (const Control& c : controls) {
    HWND control = GetDlgItem(dialog, c.id);
    ASSERT_NE(nullptr, control) << dialogId << " " << c.id;
    wchar_t cls[64] = {};
    GetClassNameW(control, cls, 64);
    EXPECT_EQ(c.kind, Narrow(cls)) << c.id;
    LONG style = GetWindowLongW(control, GWL_STYLE);
    // The low two bits hold the combo box type: 1 is simple, 2 is drop-down and 3 is drop-down
    // list. Comparing the masked value with 3 rejects the other two, which a plain bit test would
    // let through.
    if (std::string(c.kind) == "ComboBox") EXPECT_EQ(CBS_DROPDOWNLIST, style & 3) << c.id;
    if (std::string(c.kind) == "Edit") {
      EXPECT_TRUE(style & ES_CENTER) << c.id;
      EXPECT_EQ(c.id != IDC_ZOOM, (style & ES_NUMBER) != 0) << c.id;  // zoom is free text
    }
  }
  std::set<std::string> texts;
  EnumChildWindows(dialog, CollectText, reinterpret_cast<LPARAM>(&texts));
  for (const char* label : labels) EXPECT_EQ(1u, texts.count(label)) << label;
  DestroyWindow(dialog);
}

TEST_F(Module, TitleStringNamesTheFilter) {
  wchar_t title[64] = {};
  // LoadStringW returns the number of characters copied, and 0 if the string does not exist.
  ASSERT_LT(0, LoadStringW(module, IDS_PAGE_TITLE, title, 64));
  EXPECT_STREQ(L"Loka Video Processor", title);
}

TEST_F(Module, DialogsHaveTheirSizesFontAndChildStyle) {
  const struct {
    int id;
    short cx, cy;
  } sizes[] = {{IDD_SETTINGS_PAGE, 276, 341}, {IDD_XML_PAGE, 385, 350}};
  for (const auto& s : sizes) {
    std::string t = Resource(MAKEINTRESOURCEW(5) /* RT_DIALOG */, s.id);
    // The last field read below is cy, two bytes at offset 24, so 26 bytes are the least needed.
    ASSERT_GE(t.size(), 26u);
    const auto* w = reinterpret_cast<const WORD*>(t.data());
    ASSERT_EQ(1, w[0]);  // DLGTEMPLATEEX
    // Version 1 followed by 0xFFFF marks the extended template. The older DLGTEMPLATE has its
    // fields at other offsets, so the reads below rely on this check.
    ASSERT_EQ(0xFFFF, w[1]);
    DWORD style = *reinterpret_cast<const DWORD*>(t.data() + 12);
    // WS_POPUP is in the mask but not in the expected value, so the style must not contain it.
    EXPECT_EQ(DWORD(WS_CHILD | DS_CONTROL | DS_SETFONT), style & (WS_CHILD | DS_CONTROL | DS_SETFONT | WS_POPUP));
    EXPECT_EQ(s.cx, *reinterpret_cast<const short*>(t.data() + 22));
    EXPECT_EQ(s.cy, *reinterpret_cast<const short*>(t.data() + 24));
    // The menu, class and title before the font name vary in length, so the whole template is
    // searched as UTF-16 instead of reading a fixed offset.
    std::wstring wide(reinterpret_cast<const wchar_t*>(t.data()), t.size() / 2);
    EXPECT_NE(std::wstring::npos, wide.find(L"MS Shell Dlg"));
  }
}

TEST_F(Module, DialogsHoldEveryControlAndLabel) {
  KA_REQUIRE_DISPLAY();
  std::vector<Control> page1(std::begin(kPage1Controls), std::end(kPage1Controls));
  // The second dialog repeats every control of the first under the same ids and adds its own.
  std::vector<Control> page2 = page1;
  page2.insert(page2.end(), std::begin(kPage2Extra), std::end(kPage2Extra));
  CheckDialog(module, IDD_SETTINGS_PAGE, page1, {std::begin(kPage1Labels), std::end(kPage1Labels)});
  CheckDialog(module, IDD_XML_PAGE, page2, {std::begin(kPage2Labels), std::end(kPage2Labels)});
}

// The braced form takes 38 characters and a terminator, so 40 is enough.
std::string GuidText(REFGUID guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return Narrow(text);
}

TEST_F(Module, ManifestNamesTheThreeClassesInOrder) {
  // Id 2 is the resource id Windows uses for the manifest of a DLL.
  std::string manifest = Resource(MAKEINTRESOURCEW(24) /* RT_MANIFEST */, 2);
  ASSERT_FALSE(manifest.empty());
  size_t file = manifest.find("<file name=\"KaVideoProc.ax\">");
  ASSERT_NE(std::string::npos, file);
  size_t at = file;
  for (const GUID* clsid : {&CLSID_KaVideoProcPropertyPage2, &CLSID_KaVideoProcPropertyPage,
                            &CLSID_KaVideoProc}) {
    std::string entry = "<comClass clsid=\"" + GuidText(*clsid) + "\" threadingModel=\"Both\"/>";
    // Each search starts where the previous entry ended, so an entry that is present but out of
    // order is not found.
    size_t next = manifest.find(entry, at);
    ASSERT_NE(std::string::npos, next) << entry;
    at = next + entry.size();
  }
  // No file element may close before the last of the three entries.
  EXPECT_LT(at, manifest.find("</file>"));
  size_t classes = 0;
  for (size_t p = manifest.find("<comClass"); p != std::string::npos; p = manifest.find("<comClass", p + 1))
    ++classes;
  // The loop above found the expected entries; this count rules out additional ones.
  EXPECT_EQ(3u, classes);
}

TEST_F(Module, VersionBlockDescribesTheModule) {
  std::wstring path = ModulePath();
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  ASSERT_LT(0u, size);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
  // 040904B0 names the string table for US English (0409) in Unicode (code page 1200, hex 04B0).
  const std::pair<const wchar_t*, const wchar_t*> values[] = {
      {L"\\StringFileInfo\\040904B0\\FileDescription", L"KaVideoProc Filter"},
      {L"\\StringFileInfo\\040904B0\\InternalName", L"KaVideoProc"},
  };
  for (const auto& v : values) {
    // VerQueryValueW returns a pointer into block, which must therefore outlive the comparison.
    void* text = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), v.first, &text, &length)) << Narrow(v.first);
    EXPECT_STREQ(v.second, static_cast<const wchar_t*>(text));
  }
}

}  // namespace
