// Tiles that join without seams: the AI stage with our own plug-ins, each
// picture tiled as this kind of system tiles it (32-bit: tiles of at most
// 320x180; 64-bit with "hwa": 960x540), against the same plug-in enlarging
// the whole picture in one piece. A network looks some pixels around each
// one it enlarges; a tile cut without the picture around it would come back
// different near every seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "aisr/plugin/model_reach.h"
#include "aisr/plugin/plugin_abi.h"
#include "aisr_rig.h"

using namespace aisrtest;

namespace {

// The plug-in in "AI" beside the program enlarging one picture whole.
std::vector<uint8_t> EnlargedWhole(const std::vector<uint8_t>& picture, uint32_t w, uint32_t h,
                                   int32_t model) {
  std::vector<uint8_t> out(picture.size() * 4, 0);
  HMODULE module = LoadLibraryW((ProgramFolder() + L"AI\\Heron.dll").c_str());
  if (!module) return {};
  auto create = reinterpret_cast<CreateHeronFn>(GetProcAddress(module, "CreateHeron"));
  HeronPlugin* plugin = create ? create(1, 1) : nullptr;
  const bool ok = plugin && SUCCEEDED(plugin->Initialize(w, h, model == 2 ? 0 : 1, 1)) &&
                  SUCCEEDED(plugin->Submit(picture.data())) && SUCCEEDED(plugin->Fetch(out.data()));
  if (plugin) plugin->Delete(1);
  FreeLibrary(module);
  return ok ? out : std::vector<uint8_t>();
}

// The largest difference of two pictures of the same size, in levels.
int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int most = 0;
  for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
  return most;
}

struct TileCase {
  const char* name;
  bool on64;  // the system the case needs
  uint32_t width, height;
  int32_t model, hwa, hwaEngine;
  bool threaded;                   // Plover's worker fetches the tiles
  uint32_t tileWidth, tileHeight;      // as the stage tiles the picture
  uint32_t windowWidth, windowHeight;  // with the model's reach on either side
};

}  // namespace

TEST(AisrTiles, TiledPicturesEqualThePictureEnlargedWhole) {
  const TileCase cases[] = {
      {"32-bit upconv7 (Heron), 2 x 2 tiles", false, 640, 360, 1, 0, 0, false, 320, 180, 334, 194},
      {"32-bit espcn (Marlin), 3 x 3 tiles", false, 701, 397, 2, 1, 0, false, 234, 133, 242, 141},
      {"64-bit upconv7 (Marlin), 2 x 1 tiles", true, 1920, 540, 1, 1, 0, false, 960, 540, 974, 540},
      {"64-bit espcn (Plover's worker), 2 x 2 tiles", true, 1920, 1080, 2, 1, 1, true, 960, 540, 968,
       548},
  };
  int ran = 0;
  for (const TileCase& c : cases) {
    if (c.on64 != Is64BitSystem()) continue;
    SCOPED_TRACE(c.name);
    ++ran;
    StageSetup setup;
    setup.width = c.width;
    setup.height = c.height;
    setup.outputWidth = 2 * c.width;
    setup.outputHeight = 2 * c.height;
    setup.model = c.model;
    setup.hwa = c.hwa;
    setup.hwaEngine = c.hwaEngine;
    setup.threaded = c.threaded;
    StageRig rig(setup);
    ASSERT_TRUE(rig.Push(7));
    rig.Flush();
    const AISR::Config& config = rig.proc().config();
    ASSERT_TRUE(config.tiled);
    EXPECT_EQ(c.threaded, config.asynchronous != 0);
    EXPECT_EQ(c.tileWidth, config.tileWidth);
    EXPECT_EQ(c.tileHeight, config.tileHeight);
    EXPECT_EQ(c.windowWidth, config.windowWidth);
    EXPECT_EQ(c.windowHeight, config.windowHeight);

    const std::vector<uint8_t> picture = Painted(c.width, c.height, 7);
    const std::vector<uint8_t> whole = EnlargedWhole(picture, c.width, c.height, c.model);
    ASSERT_EQ(picture.size() * 4, whole.size());
    const std::vector<StageRig::Delivered> delivered = rig.delivered();
    ASSERT_EQ(1u, delivered.size());
    ASSERT_EQ(whole.size(), delivered[0].picture.size());
    // Within a level: float networks may round a sum taken in another order.
    EXPECT_LE(LargestDifference(delivered[0].picture, whole), 1);
  }
  EXPECT_EQ(2, ran);
}

// What the margins are for: the first tile of the 32-bit case enlarged on
// its own, without the picture around it, differs from the whole picture
// within the plug-in's reach of the seam.
TEST(AisrTiles, ATileWithoutContextShowsItsSeam) {
  const uint32_t w = 640, h = 360, tw = 320, th = 180;
  const std::vector<uint8_t> picture = Painted(w, h, 7);
  std::vector<uint8_t> tile(size_t(tw) * th * 4);
  for (uint32_t y = 0; y < th; ++y)
    std::copy_n(&picture[size_t(y) * w * 4], tw * 4, &tile[size_t(y) * tw * 4]);
  const std::vector<uint8_t> alone = EnlargedWhole(tile, tw, th, 2);
  const std::vector<uint8_t> whole = EnlargedWhole(picture, w, h, 2);
  ASSERT_FALSE(alone.empty());
  ASSERT_FALSE(whole.empty());
  bool seam = false;
  for (uint32_t y = 0; y < 2 * th; ++y)
    for (uint32_t x = 0; x < 2 * tw; ++x)
      if (std::memcmp(&alone[(size_t(y) * 2 * tw + x) * 4], &whole[(size_t(y) * 2 * w + x) * 4], 4)) {
        seam = true;
        // Only near the tile's right and bottom edges, where the picture went on.
        EXPECT_TRUE(x >= 2 * (tw - kEspcnReach) || y >= 2 * (th - kEspcnReach)) << x << "," << y;
      }
  EXPECT_TRUE(seam);
}

// A smooth picture comes back as the same smooth picture, up to its outer
// pixels: a grey plane g(x, y) = 40 + x / 2 + 3y / 8 enlarged by each model's
// real plug-in, every output pixel against the plane at its place in the
// input (output pixel X lies at input position (X - 1/2) / 2). A network that
// saw zeros beyond the picture's edge darkens the outer pixels by tens of
// levels.
TEST(AisrTiles, ASmoothPictureKeepsItsEdges) {
  const uint32_t w = 96, h = 72;
  const auto plane = [](double x, double y) { return 40.0 + x / 2 + 3.0 * y / 8; };
  std::vector<uint8_t> picture(size_t(w) * h * 4, 255);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) picture[(size_t(y) * w + x) * 4 + c] = uint8_t(plane(x, y) + 0.5);
  for (int32_t model : {1, 2}) {
    SCOPED_TRACE(model == 1 ? "upconv7" : "espcn");
    const std::vector<uint8_t> out = EnlargedWhole(picture, w, h, model);
    ASSERT_EQ(picture.size() * 4, out.size());
    int inner = 0, edge = 0;
    for (uint32_t y = 0; y < 2 * h; ++y)
      for (uint32_t x = 0; x < 2 * w; ++x)
        for (int c = 0; c < 3; ++c) {
          const double expected = plane((x - 0.5) / 2, (y - 0.5) / 2);
          const int d = int(std::abs(out[(size_t(y) * 2 * w + x) * 4 + c] - expected) + 0.5);
          const bool outer = x < 8 || y < 8 || x >= 2 * w - 8 || y >= 2 * h - 8;
          (outer ? edge : inner) = std::max(outer ? edge : inner, d);
        }
    EXPECT_LE(inner, 4);
    EXPECT_LE(edge, 4);
  }
}
