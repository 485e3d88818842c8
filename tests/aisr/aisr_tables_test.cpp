// The AI stage's tables: proxy parameters, tiling, back-end choice, system
// kinds, host folders, and the formats of the timing and error lines.
#include <gtest/gtest.h>

#include <vector>

#include "../engine/log/log_file.h"
#include "aisr/AISRProc.h"
#include "aisr/error_line.h"
#include "aisr/performance_console.h"
#include "aisr/plugin_loader.h"
#include "engine/log/logger.h"

using namespace AISR;

// Checks ComputeProxyParams against a table of sizes. The ring capacity is the plug-in queue plus
// two in every row, so 9 goes with 11 and 1 with 3, while the queue budget stays 480 whatever the
// sizes.
TEST(AisrTables, ProxyParameters) {
  struct Row {
    int32_t inW, inH, outW, outH, pluginQueue, ringCapacity;
  };
  // The last four rows stand in pairs on either side of a limit. 2560x2048 input still gets a
  // queue of 2 and one more row of pixels drops it to 1. With 640x480 input, 4096x2304 output
  // (9,437,184 pixels) keeps 9, and one more column drops it straight to 1. Changing a limit or
  // its comparison breaks one row of a pair.
  const Row rows[] = {
      {640, 480, 1280, 960, 9, 11},     {1280, 720, 2560, 1440, 9, 11},
      {1920, 1080, 3840, 2160, 6, 8},   {2560, 1440, 2560, 1440, 3, 5},
      {2560, 2048, 1280, 720, 2, 4},    // 5,242,880 input pixels
      {2560, 2049, 1280, 720, 1, 3},    // one row more
      {640, 480, 4096, 2304, 9, 11},    // output area exactly 0x900000: the formula
      {640, 480, 4097, 2304, 1, 3},     // more than that
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.inW << "x" << r.inH << " -> " << r.outW << "x" << r.outH);
    const ProxyParams p = ComputeProxyParams(r.inW, r.inH, r.outW, r.outH);
    EXPECT_EQ(r.inW, p.inputWidth);
    EXPECT_EQ(r.inH, p.inputHeight);
    EXPECT_EQ(r.outW, p.outputWidth);
    EXPECT_EQ(r.outH, p.outputHeight);
    EXPECT_EQ(480, p.queueBudget);
    EXPECT_EQ(r.pluginQueue, p.pluginQueue);
    EXPECT_EQ(r.ringCapacity, p.ringCapacity);
  }
}

// Tile sizes and counts, the origins of every tile (the last column and row
// moved back to the edge), and that the tiles cover every pixel.
TEST(AisrTables, Tiling) {
  struct Row {
    uint32_t w, h;
    bool is64, hwa, tiled;
    uint32_t tw, th, across, down;
    std::vector<uint32_t> xs, ys;
  };
  // Tile sizes are the picture divided by the tile count, rounded up, so the tiles may overshoot
  // and the last one moves back. For 2560 across, 2560 / 3 gives 854; the third tile would start
  // at 1708 and end at 2562, so it starts at 2560 - 854 = 1706 and overlaps its neighbour by two
  // columns. The 32-bit rows with hwa off are still tiled; on 64-bit, hwa off leaves even
  // 3840x2160 whole.
  const Row rows[] = {
      {1920, 1080, true, true, true, 960, 540, 2, 2, {0, 960}, {0, 540}},
      {2560, 1440, true, true, true, 854, 480, 3, 3, {0, 854, 1706}, {0, 480, 960}},
      {1024, 768, false, false, true, 256, 154, 4, 5, {0, 256, 512, 768}, {0, 154, 308, 462, 614}},
      {960, 540, true, true, false, 960, 540, 0, 0, {}, {}},
      {961, 540, true, true, true, 481, 540, 2, 1, {0, 480}, {0}},
      {3840, 2160, true, false, false, 3840, 2160, 0, 0, {}, {}},  // hwa off: never tiled
      {320, 180, false, true, false, 320, 180, 0, 0, {}, {}},
      {321, 180, false, true, true, 161, 180, 2, 1, {0, 160}, {0}},
      {640, 360, false, false, true, 320, 180, 2, 2, {0, 320}, {0, 180}},
      {200, 400, false, false, true, 200, 134, 1, 3, {0}, {0, 134, 266}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << (r.is64 ? " 64" : " 32") << (r.hwa ? " hwa" : ""));
    Config c = {};
    ComputeTiling(r.w, r.h, r.is64, r.hwa, &c);
    EXPECT_EQ(r.tiled, c.tiled != 0);
    EXPECT_EQ(r.tw, c.tileWidth);
    EXPECT_EQ(r.th, c.tileHeight);
    EXPECT_EQ(r.across, c.tilesAcross);
    EXPECT_EQ(r.down, c.tilesDown);
    // An untiled picture has zero tiles across and down, so there are no origins to compare and
    // the coverage check below would find every pixel uncovered.
    if (!c.tiled) continue;
    std::vector<uint32_t> xs, ys;
    for (uint32_t i = 0; i < c.tilesAcross; ++i) xs.push_back(TileOrigin(i, c.tileWidth, r.w));
    for (uint32_t j = 0; j < c.tilesDown; ++j) ys.push_back(TileOrigin(j, c.tileHeight, r.h));
    EXPECT_EQ(r.xs, xs);
    EXPECT_EQ(r.ys, ys);
    // One flag per pixel. Overlapping tiles may set a flag twice, which is fine; a gap leaves it
    // false. The at() call throws if a tile runs past the end of the picture.
    std::vector<bool> covered(size_t(r.w) * r.h, false);
    for (uint32_t x0 : xs)
      for (uint32_t y0 : ys)
        for (uint32_t y = y0; y < y0 + c.tileHeight; ++y)
          for (uint32_t x = x0; x < x0 + c.tileWidth; ++x) covered.at(size_t(y) * r.w + x) = true;
    EXPECT_EQ(covered.end(), std::find(covered.begin(), covered.end(), false));
  }
}

// Context around the tiles: each model's reach on every side where the
// picture has it, none along an axis of one tile; windows stay inside the
// picture, and a tile's own part keeps at least the margin from every window
// edge that is not the picture's edge.
TEST(AisrTables, TileMargins) {
  EXPECT_EQ(7u, ModelReach(1));  // "upconv7"
  EXPECT_EQ(4u, ModelReach(2));  // "espcn"
  struct Row {
    uint32_t w, h;
    bool is64;
    uint32_t reach, marginX, marginY, windowW, windowH;
    std::vector<uint32_t> windowXs, windowYs;
  };
  // A window is the tile plus the margin on both sides, pushed back inside the picture at its
  // edges. For 640 across with reach 7, the window is 320 + 14 = 334 wide; the second would start
  // at 320 - 7 = 313 but is held to 640 - 334 = 306. In 200x400 there is one column, so marginX is
  // 0 and the window stays 200 wide, while the rows still get 7.
  const Row rows[] = {
      {640, 360, false, 7, 7, 7, 334, 194, {0, 306}, {0, 166}},
      {1920, 1080, true, 4, 4, 4, 968, 548, {0, 952}, {0, 532}},
      {1024, 768, false, 4, 4, 4, 264, 162, {0, 252, 508, 760}, {0, 150, 304, 458, 606}},
      {200, 400, false, 7, 0, 7, 200, 148, {0}, {0, 127, 252}},
      {321, 180, false, 7, 7, 0, 175, 180, {0, 146}, {0}},
      {961, 540, true, 7, 7, 0, 495, 540, {0, 466}, {0}},
      {960, 540, true, 7, 0, 0, 960, 540, {}, {}},  // untiled: the window is the picture
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << (r.is64 ? " 64" : " 32") << " reach " << r.reach);
    Config c = {};
    c.width = r.w;
    c.height = r.h;
    c.scale = 2;
    // hwa is passed as true throughout because the 64-bit rows would otherwise not be tiled.
    // AddTileMargins has to come second, as it widens the tiles found here.
    ComputeTiling(r.w, r.h, r.is64, true, &c);
    AddTileMargins(r.reach, &c);
    EXPECT_EQ(r.marginX, c.marginX);
    EXPECT_EQ(r.marginY, c.marginY);
    EXPECT_EQ(r.windowW, c.windowWidth);
    EXPECT_EQ(r.windowH, c.windowHeight);
    std::vector<uint32_t> xs, ys;
    // Window columns are gathered from the first row of tiles and window rows from the first
    // column, so each origin is listed once. For the untiled row both lists must stay empty.
    ForEachTile(c, [&](const TilePlace& t) {
      if (t.y == 0) xs.push_back(t.windowX);
      if (t.x == 0) ys.push_back(t.windowY);
      EXPECT_LE(t.windowX + c.windowWidth, r.w);
      EXPECT_LE(t.windowY + c.windowHeight, r.h);
      EXPECT_LE(t.windowX, t.x);
      EXPECT_LE(t.windowY, t.y);
      // On each side the window either touches the picture's edge or leaves the full margin. In
      // 1024x768 with reach 4, the second tile starts at 256 and its window at 252, which is
      // exactly 4 before it; the window ends at 516, which is 4 past the tile's end at 512.
      EXPECT_TRUE(t.windowX == 0 || t.x - t.windowX >= c.marginX);
      EXPECT_TRUE(t.windowY == 0 || t.y - t.windowY >= c.marginY);
      EXPECT_TRUE(t.windowX + c.windowWidth == r.w || t.windowX + c.windowWidth >= t.x + c.tileWidth + c.marginX);
      EXPECT_TRUE(t.windowY + c.windowHeight == r.h ||
                  t.windowY + c.windowHeight >= t.y + c.tileHeight + c.marginY);
      return true;
    });
    EXPECT_EQ(r.windowXs, xs);
    EXPECT_EQ(r.windowYs, ys);
  }
}

// The tile's own part of an enlarged window lands at twice its place, and
// nothing else of the window is copied.
TEST(AisrTables, TileCopies) {
  Config c = {};
  c.width = 10;
  c.height = 6;
  c.scale = 2;
  c.outputWidth = 20;
  c.outputHeight = 12;
  c.tileWidth = 4;
  c.tileHeight = 3;
  c.windowWidth = 6;
  c.windowHeight = 5;
  // The tile starts at 5,2 and its window at 4,1. It owns columns 5 to 8 and rows 2 to 4, and the
  // window spans columns 4 to 9 and rows 1 to 5, so there is one pixel of context on every side
  // that must not reach the output.
  const TilePlace t = {5, 2, 4, 1};
  std::vector<uint8_t> picture(size_t(c.width) * c.height * 4);
  // The picture has 10 x 6 x 4 = 240 bytes, so no value repeats and a copy from a wrong offset
  // cannot match by chance.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i);
  std::vector<uint8_t> window(size_t(c.windowWidth) * c.windowHeight * 4);
  CopyTileIn(picture.data(), c, t, window.data());
  for (uint32_t y = 0; y < c.windowHeight; ++y)
    for (uint32_t x = 0; x < c.windowWidth * 4; ++x)
      ASSERT_EQ(picture[(size_t(t.windowY + y) * c.width + t.windowX) * 4 + x],
                window[size_t(y) * c.windowWidth * 4 + x]);
  // An enlarged window whose every pixel names its place in the window.
  std::vector<uint8_t> enlargedWindow(window.size() * 4);
  for (uint32_t y = 0; y < 2 * c.windowHeight; ++y)
    for (uint32_t x = 0; x < 2 * c.windowWidth; ++x) {
      uint8_t* px = &enlargedWindow[(size_t(y) * 2 * c.windowWidth + x) * 4];
      px[0] = uint8_t(x);
      px[1] = uint8_t(y);
      // A non-zero mark in each source pixel tells copied pixels from the zeros the output starts
      // with.
      px[2] = px[3] = 1;
    }
  std::vector<uint8_t> out(size_t(c.outputWidth) * c.outputHeight * 4, 0);
  CopyTileOut(enlargedWindow.data(), c, t, out.data());
  for (uint32_t y = 0; y < c.outputHeight; ++y)
    for (uint32_t x = 0; x < c.outputWidth; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const uint8_t* px = &out[(size_t(y) * c.outputWidth + x) * 4];
      // The tile's place doubled: output columns 10 to 17 and rows 4 to 9. Pixels outside must
      // still be zero, which shows that the context was left behind.
      const bool own = x >= 2 * t.x && x < 2 * (t.x + c.tileWidth) && y >= 2 * t.y && y < 2 * (t.y + c.tileHeight);
      if (!own) {
        ASSERT_EQ(0, px[2]);
        continue;
      }
      // The coordinates are relative to the window, not the tile. Output pixel 10,4 must come from
      // window pixel 10 - 8 = 2 and 4 - 2 = 2, just past the doubled context pixel.
      ASSERT_EQ(x - 2 * t.windowX, px[0]);
      ASSERT_EQ(y - 2 * t.windowY, px[1]);
    }
}

// Covers all eight combinations. Plover needs hwa, hwaEngine and a 64-bit system together;
// hwaEngine changes nothing when hwa is off or the system is 32-bit.
TEST(AisrTables, BackendChoice) {
  struct Row {
    int32_t hwa, hwaEngine;
    bool is64;
    Backend backend;
    const wchar_t* library;
  };
  const Row rows[] = {
      {0, 0, false, Backend::kHeron, L"Heron.dll"},   {0, 1, false, Backend::kHeron, L"Heron.dll"},
      {0, 0, true, Backend::kHeron, L"Heron.dll"},    {0, 1, true, Backend::kHeron, L"Heron.dll"},
      {1, 0, false, Backend::kMarlin, L"Marlin.dll"}, {1, 1, false, Backend::kMarlin, L"Marlin.dll"},
      {1, 0, true, Backend::kMarlin, L"Marlin.dll"},  {1, 1, true, Backend::kPlover, L"Plover.dll"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.hwa << " " << r.hwaEngine << " " << r.is64);
    EXPECT_EQ(r.backend, ChooseBackend(r.hwa, r.hwaEngine, r.is64));
    EXPECT_STREQ(r.library, BackendLibrary(r.backend));
  }
}

// The answer depends on the architecture value, not on pointer width: ARM64 counts as false, like
// the 32-bit kinds.
TEST(AisrTables, SystemKinds) {
  EXPECT_TRUE(IsArchitecture64(PROCESSOR_ARCHITECTURE_AMD64));
  EXPECT_TRUE(IsArchitecture64(PROCESSOR_ARCHITECTURE_IA64));
  EXPECT_FALSE(IsArchitecture64(PROCESSOR_ARCHITECTURE_INTEL));
  EXPECT_FALSE(IsArchitecture64(PROCESSOR_ARCHITECTURE_ARM));
  EXPECT_FALSE(IsArchitecture64(12));  // ARM64
}

TEST(AisrTables, HostFolderFromModulePath) {
  struct Row {
    const wchar_t* path;
    DWORD length, capacity;
    bool ok;
    const wchar_t* folder;
  };
  const wchar_t* host = L"C:\\Program Files\\Host\\host.exe";
  const DWORD n = DWORD(wcslen(host));
  const Row rows[] = {
      {host, n, 1024, true, L"C:\\Program Files\\Host"},
      {L"C:\\host.exe", 11, 1024, true, L"C:"},
      {host, 0, 1024, false, L""},          // the read failed
      {host, 10, 10, false, L""},           // cut short: the buffer was full
      {L"host.exe", 8, 1024, false, L""},   // no folder at all
  };
  for (const Row& r : rows) {
    std::wstring folder;
    EXPECT_EQ(r.ok, HostFolderFromModulePath(r.path, r.length, r.capacity, &folder)) << r.length;
    // On failure only the return value is checked; the folder's content is left open.
    if (r.ok) EXPECT_EQ(std::wstring(r.folder), folder);
  }
}

TEST(AisrTables, TimingLine) {
  PerfCounter c = {};
  c.frameCount = 93000;
  c.total = 3725.5;
  c.current = 0.0402;
  EXPECT_EQ("[93000][  AISRPROC]cur:      40.20, avg:      40.06, fps:      24.96 total_time: 01:02:05.50\n",
            FormatTimingLine(c, "AISRPROC"));
  c.frameCount = 1;
  c.total = c.current = 0.0125;
  EXPECT_EQ("[    1][  AISRPROC]cur:      12.50, avg:      12.50, fps:      80.00 total_time: 00:00:00.01\n",
            FormatTimingLine(c, "AISRPROC"));
}

namespace {
bool TempFolder(std::wstring* folder) {
  wchar_t path[MAX_PATH];
  if (!GetTempPathW(MAX_PATH, path)) return false;
  *folder = path;
  // GetTempPathW ends its path with a backslash. It is removed because the separator is added
  // again when the file's path is built.
  if (!folder->empty() && folder->back() == L'\\') folder->pop_back();
  return true;
}
}  // namespace

// The line of a failed back-end call, with and without a system text; the
// stream's number base is as it was afterwards.
TEST(AisrTables, ErrorLine) {
  std::wstring temp;
  ASSERT_TRUE(TempFolder(&temp));
  // The process id keeps test programs running at the same time from sharing a log file.
  const std::wstring file = L"aisr_error_line_" + std::to_wstring(GetCurrentProcessId()) + L".log";
  std::string text;
  {
    // The inner block ends the logger's life before the file is read back and deleted.
    Logger log(L"\\", file, &TempFolder);
    ASSERT_TRUE(log.Writable());
    LogBackendErrorTo(log, L"AISRProc", L"AISR::Proc::_process_single", 308, E_FAIL);
    // E_FAIL has a system text, while this code is expected to have none, so its message must come
    // out empty.
    LogBackendErrorTo(log, L"MarlinProxy", L"AISR::MarlinProxy::Receive", 57, HRESULT(0xA0001234));
    {
      std::lock_guard<std::mutex> lock(log.Mutex());
      // The error codes are written in hexadecimal. If that setting stayed on the stream, 1234
      // would appear as 4d2. Writing to the stream directly requires holding the log's mutex.
      log.Stream() << 1234;
      log.EndLine();
    }
  }
  ASSERT_TRUE(ReadBytes(temp + L"\\" + file, &text));
  DeleteFileW((temp + L"\\" + file).c_str());
  const std::string first =
      "[Error] KaVideoProc: ..\\..\\src\\AISRProc, AISR::Proc::_process_single, line(308), ErrorCode: 80004005, "
      "ErrorMessage: ";
  ASSERT_EQ(0u, text.find(first)) << text;
  const size_t second = text.find("[Error] KaVideoProc: ..\\..\\src\\MarlinProxy");
  ASSERT_NE(std::string::npos, second);
  // The system's text varies with the language, so only its presence is checked: more than the two
  // characters of a line end must separate the two entries.
  EXPECT_GT(second, first.size() + 2);  // the system's text stood between
  // Comparing through to the end of the file also proves that nothing follows the 1234 line.
  EXPECT_EQ(text.substr(second),
            "[Error] KaVideoProc: ..\\..\\src\\MarlinProxy, AISR::MarlinProxy::Receive, line(57), ErrorCode: a0001234, "
            "ErrorMessage: \r\n1234\r\n");
}
