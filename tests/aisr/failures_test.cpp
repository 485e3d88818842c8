// Failing plug-in slots and missing plug-ins: the lines in the module's log,
// every input released once, and the stream going on with every later frame
// paired with its own picture.
#include <gtest/gtest.h>

#include <sstream>

#include "../engine/log/log_file.h"
#include "engine/log/logger.h"
#include "aisr/plugin_loader.h"
#include "aisr/resources.h"
#include "aisr_rig.h"

using namespace aisrtest;

namespace {

// The log's warning and error lines (info lines and the blank line a system
// text ends with are left out).
std::vector<std::string> LoggedProblems() {
  std::string text;
  ReadBytes(AppDataFolder() + L"\\Loka\\tvx\\kvproc.log", &text);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("[Error] ", 0) == 0 || line.rfind("[Warning] ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// The problem lines after the first `since` ones.
void ExpectLines(const std::vector<std::string>& want, size_t since = 0) {
  std::vector<std::string> got = LoggedProblems();
  got.erase(got.begin(), got.begin() + std::min(since, got.size()));
  ASSERT_EQ(want.size(), got.size()) << testing::PrintToString(got);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(0u, got[i].rfind(want[i], 0)) << got[i];
}

std::string ErrorLine(const char* stem, const char* function, int line) {
  return std::string("[Error] KaVideoProc: ..\\..\\src\\") + stem + ", " + function + ", line(" + std::to_string(line) +
         "), ErrorCode: 80004005, ErrorMessage: ";
}

const std::string kFailed = "[Error] KaVideoProc: aisr process sample failed";

struct SlotCase {
  const char* name;
  bool on64;
  bool tiled;
  const wchar_t* library;
  int32_t kind, hwa, hwaEngine, slot, nth;
  std::vector<std::string> lines;
  std::vector<uint8_t> enlarged;  // seeds of the frames that come out enlarged
  bool passUnchanged;             // the others pass unchanged (initialisation failed)
};

std::vector<SlotCase> SlotCases() {
  const std::string initFailed = "[Error] KaVideoProc: Initialize aisr proc failed.";
  auto off = [](const char* library) {
    return std::string("[Warning] KaVideoProc: AI super resolution is off for this stream: ") + library +
           ": its initialisation failed with 80004005; frames pass unchanged";
  };
  const std::string single308 = ErrorLine("AISRProc", "AISR::Proc::_process_single", 308);
  const std::string single310 = ErrorLine("AISRProc", "AISR::Proc::_process_single", 310);
  const std::string batch345 = ErrorLine("AISRProc", "AISR::Proc::_process_batch", 345);
  return {
      {"marlin_initialise", false, false, L"Marlin.dll", kTestMarlin, 1, 0, 1, 1,
       {ErrorLine("MarlinProxy", "AISR::MarlinProxy::Initialize", 50), initFailed, off("Marlin.dll")}, {}, true},
      {"marlin_submit", false, false, L"Marlin.dll", kTestMarlin, 1, 0, 4, 2,
       {ErrorLine("MarlinProxy", "AISR::MarlinProxy::Receive", 57), single308, kFailed}, {1, 3}, false},
      {"marlin_run", false, false, L"Marlin.dll", kTestMarlin, 1, 0, 6, 2,
       {ErrorLine("MarlinProxy", "AISR::MarlinProxy::Receive", 58), single308, kFailed}, {1, 3}, false},
      {"marlin_fetch", false, false, L"Marlin.dll", kTestMarlin, 1, 0, 2, 2, {single310, kFailed}, {1, 3}, false},
      {"marlin_tile_run", false, true, L"Marlin.dll", kTestMarlin, 1, 0, 6, 2,
       {ErrorLine("MarlinProxy", "AISR::MarlinProxy::Receive", 58), single308, batch345, kFailed}, {2, 3}, false},
      {"heron_initialise", false, false, L"Heron.dll", kTestHeron, 0, 0, 1, 1,
       {ErrorLine("HeronProxy", "AISR::HeronProxy::Initialize", 34), initFailed, off("Heron.dll")}, {}, true},
      {"heron_submit", false, false, L"Heron.dll", kTestHeron, 0, 0, 3, 2, {single308, kFailed}, {1, 3}, false},
      {"heron_fetch", false, false, L"Heron.dll", kTestHeron, 0, 0, 2, 2, {single310, kFailed}, {1, 3}, false},
      {"heron_tile_fetch", false, true, L"Heron.dll", kTestHeron, 0, 0, 2, 3, {single310, batch345, kFailed}, {1, 3}, false},
      {"heron_64_initialise", true, false, L"Heron.dll", kTestHeron, 0, 1, 1, 1,
       {ErrorLine("HeronProxy", "AISR::HeronProxy::Initialize", 34), initFailed, off("Heron.dll")}, {}, true},
      {"marlin_64_tile_submit", true, true, L"Marlin.dll", kTestMarlin, 1, 0, 4, 2,
       {ErrorLine("MarlinProxy", "AISR::MarlinProxy::Receive", 57), single308, batch345, kFailed}, {2, 3}, false},
      {"plover_initialise", true, false, L"Plover.dll", kTestPlover, 1, 1, 4, 1,
       {ErrorLine("PloverProxy", "AISR::PloverProxy::Initialize", 32), initFailed, off("Plover.dll")}, {}, true},
      {"plover_submit", true, false, L"Plover.dll", kTestPlover, 1, 1, 5, 2, {single308, kFailed}, {1, 3}, false},
      {"plover_fetch", true, false, L"Plover.dll", kTestPlover, 1, 1, 3, 2, {single310, kFailed}, {1, 3}, false},
      {"plover_tile_fetch", true, true, L"Plover.dll", kTestPlover, 1, 1, 3, 1, {single310, batch345, kFailed}, {2, 3}, false},
  };
}

// Frames of two tiles each: 32-bit 321x180, 64-bit with hwa 961x540.
void TwoTilesAPicture(StageSetup* setup) {
  const bool is64 = Is64BitSystem();
  setup->width = is64 ? 961 : 321;
  setup->height = is64 ? 540 : 180;
  setup->outputWidth = 2 * setup->width;
  setup->outputHeight = 2 * setup->height;
}

void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class SlotFailure : public testing::TestWithParam<SlotCase> {};

}  // namespace

TEST_P(SlotFailure, LogsItsLinesAndTheStreamGoesOn) {
  const SlotCase& c = GetParam();
  if (c.on64 != Is64BitSystem()) GTEST_SKIP() << "needs a " << (c.on64 ? "64" : "32") << "-bit system";
  TestPlugin plugin(c.library);
  ASSERT_TRUE(plugin.loaded());
  plugin.Fail(c.kind, c.slot, c.nth, E_FAIL);
  StageSetup setup;
  setup.hwa = c.hwa;
  setup.hwaEngine = c.hwaEngine;
  if (c.tiled) TwoTilesAPicture(&setup);
  const uint32_t w = setup.width, h = setup.height;
  StageRig rig(setup);
  for (uint8_t seed = 1; seed <= 3; ++seed) EXPECT_TRUE(rig.Push(seed)) << "input " << int(seed);
  EXPECT_EQ(c.tiled, rig.proc().config().tiled != 0);
  ExpectLines(c.lines);
  const auto& out = rig.delivered();
  if (c.passUnchanged) {
    ASSERT_EQ(3u, out.size());
    for (uint8_t i = 0; i < 3; ++i) {
      EXPECT_TRUE(out[i].sameFrame);
      EXPECT_TRUE(out[i].picture == Painted(w, h, uint8_t(i + 1)));
    }
    // One attempt for the stream, not one per frame.
    int factories = 0;
    for (const TestPluginCall& call : plugin.Calls()) factories += call.slot == kTestFactorySlot;
    EXPECT_EQ(1, factories);
  } else {
    ASSERT_EQ(c.enlarged.size(), out.size());
    for (size_t i = 0; i < out.size(); ++i)
      EXPECT_TRUE(out[i].picture == Repeated2x(Painted(w, h, c.enlarged[i]), w, h)) << "output " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Slots, SlotFailure, testing::ValuesIn(SlotCases()),
                         [](const testing::TestParamInfo<SlotCase>& info) { return info.param.name; });

namespace {
DWORD NoPath(wchar_t*, DWORD) { return 0; }
DWORD FolderWithoutPlugins(wchar_t* buffer, DWORD capacity) {
  const wchar_t path[] = L"C:\\windows\\notepad.exe";
  lstrcpynW(buffer, path, int(capacity));
  return DWORD(wcslen(path));
}
}  // namespace

// Without a plug-in every frame passes unchanged, with one warning that names
// the plug-in and the reason, and no new attempt for later frames.
TEST(MissingPlugin, FramesPassUnchangedWithOneWarning) {
  struct Row {
    AISR::ModulePathReader reader;
    const char* reason;
  };
  const Row rows[] = {{&FolderWithoutPlugins, "not found in \"C:\\windows\" under AI\\, TVX\\ or the folder itself"},
                      {&NoPath, "the program's own folder is unknown"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.reason);
    // The process's first line may start the file afresh: it goes out before
    // the count is taken.
    g_engineLogger.Info(L"missing plug-in check");
    const size_t before = LoggedProblems().size();
    AISR::SetModulePathReader(r.reader);
    {
      StageRig rig(StageSetup{});
      for (uint8_t seed = 1; seed <= 4; ++seed) EXPECT_TRUE(rig.Push(seed));
      ASSERT_EQ(4u, rig.delivered().size());
      for (const auto& d : rig.delivered()) EXPECT_TRUE(d.sameFrame);
      EXPECT_EQ(nullptr, GetModuleHandleW(L"Heron.dll"));
    }
    AISR::SetModulePathReader(nullptr);
    ExpectLines({"[Error] KaVideoProc: _create_proc_interface failed.",
                 std::string("[Warning] KaVideoProc: AI super resolution is off for this stream: Heron.dll: ") + r.reason +
                     "; frames pass unchanged"},
                before);
  }
}

// Memory or a semaphore refused while the stage initialises: initialisation
// fails with a line that says what was missing, the back-end goes again, and
// every frame passes unchanged.
TEST(ResourceRefused, InitialisationFailsAndFramesPassUnchanged) {
  struct Row {
    const char* name;
    bool on64;         // the system the row needs (a worker's ring: 64-bit)
    bool tiled;        // tile buffers are taken
    int32_t refused;   // the request that fails
    const wchar_t* library;
    int32_t kind, hwa;
    std::vector<std::string> lines;
  };
  const std::string tiles = "[Error] KaVideoProc: No memory for the AI super-resolution tile buffers.";
  const std::string ring = "[Error] KaVideoProc: No memory or semaphore for the AI super-resolution frame ring.";
  const std::string initFailed = "[Error] KaVideoProc: Initialize aisr proc failed.";
  const std::string tilesOff =
      "[Warning] KaVideoProc: AI super resolution is off for this stream: Marlin.dll: no memory for the tile buffers; "
      "frames pass unchanged";
  const std::string ringOff =
      "[Warning] KaVideoProc: AI super resolution is off for this stream: Heron.dll: its initialisation failed with "
      "80004005; frames pass unchanged";
  const bool is64 = Is64BitSystem();
  const Row rows[] = {
      {"tile_input", is64, true, 1, L"Marlin.dll", kTestMarlin, 1, {tiles, tilesOff}},
      {"tile_output", is64, true, 2, L"Marlin.dll", kTestMarlin, 1, {tiles, tilesOff}},
      {"ring_cells", true, false, 1, L"Heron.dll", kTestHeron, 0, {ring, initFailed, ringOff}},
      {"ring_places", true, false, 2, L"Heron.dll", kTestHeron, 0, {ring, initFailed, ringOff}},
      {"ring_items", true, false, 3, L"Heron.dll", kTestHeron, 0, {ring, initFailed, ringOff}},
  };
  int ran = 0;
  for (const Row& r : rows) {
    if (r.on64 != is64) continue;
    SCOPED_TRACE(r.name);
    ++ran;
    TestPlugin plugin(r.library);
    ASSERT_TRUE(plugin.loaded());
    StageSetup setup;
    setup.hwa = r.hwa;
    setup.threaded = !r.tiled;  // a worker needs a threaded engine
    if (r.tiled) TwoTilesAPicture(&setup);
    // The process's first line may start the file afresh: it goes out before
    // the count is taken.
    g_engineLogger.Info(L"refused resource check");
    const size_t before = LoggedProblems().size();
    {
      StageRig rig(setup);
      AISR::RefuseResourceRequest(r.refused);
      for (uint8_t seed = 1; seed <= 3; ++seed) EXPECT_TRUE(rig.Push(seed));
      AISR::RefuseResourceRequest(0);
      EXPECT_FALSE(rig.proc().initialised());
      ASSERT_EQ(3u, rig.delivered().size());
      for (uint8_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(rig.delivered()[i].sameFrame);
        EXPECT_TRUE(rig.delivered()[i].picture == Painted(setup.width, setup.height, uint8_t(i + 1)));
      }
    }
    ExpectLines(r.lines, before);
    // One back-end, made once and given back.
    int factories = 0, deletes = 0;
    for (const TestPluginCall& call : OfKind(plugin.Calls(), r.kind)) {
      factories += call.slot == kTestFactorySlot;
      deletes += call.slot == 0;
    }
    EXPECT_EQ(1, factories);
    EXPECT_EQ(1, deletes);
  }
  EXPECT_GE(ran, 2);
}
