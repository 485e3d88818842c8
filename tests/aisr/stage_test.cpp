// The AI stage on a real engine's frames with the test plug-in: which back-end
// it builds with which arguments, the order of the slot calls, tiling, row
// packing, frames passed on and a change of picture size. Every enlarged
// picture is checked against its own input repeated 2x2, which is what the
// test plug-in makes, so a result paired with the wrong picture shows.
#include <gtest/gtest.h>

#include "aisr_rig.h"

using namespace aisrtest;

namespace {

// An argument whose value is a pointer: only its presence is checked.
constexpr int32_t kNoCheck = 0x7fffffff;

struct Expected {
  int32_t slot;
  std::vector<int32_t> args;  // empty: not checked
};

void ExpectCalls(const std::vector<TestPluginCall>& calls, const std::vector<Expected>& want) {
  ASSERT_EQ(want.size(), calls.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("call " + std::to_string(i));
    EXPECT_EQ(want[i].slot, calls[i].slot);
    EXPECT_EQ(GetCurrentThreadId(), calls[i].thread);
    if (want[i].args.empty()) continue;
    ASSERT_EQ(int32_t(want[i].args.size()), calls[i].argCount);
    for (size_t a = 0; a < want[i].args.size(); ++a) {
      if (want[i].args[a] == kNoCheck) continue;
      EXPECT_EQ(want[i].args[a], calls[i].args[a]) << "argument " << a;
    }
  }
}

void ExpectEnlarged(const StageRig& rig, const std::vector<uint8_t>& seeds, uint32_t w, uint32_t h) {
  const std::vector<StageRig::Delivered> all = rig.delivered();
  ASSERT_EQ(seeds.size(), all.size());
  for (size_t i = 0; i < seeds.size(); ++i) {
    const StageRig::Delivered& d = all[i];
    EXPECT_FALSE(d.sameFrame);
    EXPECT_EQ(2 * w, d.width);
    EXPECT_EQ(2 * h, d.height);
    EXPECT_TRUE(d.picture == Repeated2x(Painted(w, h, seeds[i]), w, h)) << "frame " << i;
  }
}

struct BackendCase {
  const char* name;
  bool on64;  // the system the case needs
  int32_t model, hwa, hwaEngine;
  uint32_t luidLow;
  int32_t luidHigh;
  const wchar_t* library;
  int32_t kind;
  std::vector<int32_t> factoryArgs;
  std::vector<int32_t> initArgs;  // kNoCheck where the value is a pointer
  std::vector<int32_t> perFrame;  // slots, in order, for one picture
};

// 64x48 to 128x96: ProxyParams pluginQueue = 9; never tiled.
std::vector<BackendCase> BackendCases() {
  return {
      {"heron_espcn_32", false, 2, 0, 0, 0, 0, L"Heron.dll", kTestHeron, {1, 9}, {64, 48, 0, 1}, {3, 2}},
      {"heron_upconv7_32", false, 1, 0, 1, 0, 0, L"Heron.dll", kTestHeron, {1, 9}, {64, 48, 1, 1}, {3, 2}},
      {"heron_espcn_64", true, 2, 0, 1, 0, 0, L"Heron.dll", kTestHeron, {4, 9}, {64, 48, 0, 1}, {3, 2}},
      {"marlin_espcn_no_luid", false, 2, 1, 0, 0, 0, L"Marlin.dll", kTestMarlin, {},
       {64, 48, 1, 0, 1, 0, 0, 0}, {4, 6, 2}},
      {"marlin_upconv7_luid", false, 1, 1, 1, 0x1234, 7, L"Marlin.dll", kTestMarlin, {},
       {64, 48, 2, 1, 1, kNoCheck, 0x1234, 7}, {4, 6, 2}},
      {"marlin_high_half_only", false, 1, 1, 0, 0, 9, L"Marlin.dll", kTestMarlin, {},
       {64, 48, 2, 1, 1, kNoCheck, 0, 9}, {4, 6, 2}},
      {"marlin_64_without_engine", true, 2, 1, 0, 5, 0, L"Marlin.dll", kTestMarlin, {},
       {64, 48, 1, 0, 1, kNoCheck, 5, 0}, {4, 6, 2}},
      {"plover_upconv7", true, 1, 1, 1, 0, 0, L"Plover.dll", kTestPlover, {9}, {64, 48, 1}, {5, 3}},
      {"plover_espcn", true, 2, 1, 1, 0, 0, L"Plover.dll", kTestPlover, {9}, {64, 48, 0}, {5, 3}},
  };
}

}  // namespace

TEST(AisrStage, BuildsTheChosenBackendAndDrivesItsSlotsInOrder) {
  const bool is64 = Is64BitSystem();
  int ran = 0;
  for (const BackendCase& c : BackendCases()) {
    if (c.on64 != is64) continue;
    SCOPED_TRACE(c.name);
    ++ran;
    TestPlugin plugin(c.library);
    ASSERT_TRUE(plugin.loaded());
    StageSetup setup;
    setup.model = c.model;
    setup.hwa = c.hwa;
    setup.hwaEngine = c.hwaEngine;
    setup.luidLow = c.luidLow;
    setup.luidHigh = c.luidHigh;
    const std::vector<uint8_t> seeds = {1, 2, 3};
    {
      StageRig rig(setup);
      for (uint8_t s : seeds) EXPECT_TRUE(rig.Push(s));
      EXPECT_TRUE(rig.proc().initialised());
      EXPECT_FALSE(rig.proc().config().tiled);
      ExpectEnlarged(rig, seeds, 64, 48);
    }
    std::vector<Expected> want = {{kTestFactorySlot, c.factoryArgs}, {c.kind == kTestPlover ? 4 : 1, c.initArgs}};
    for (size_t f = 0; f < seeds.size(); ++f)
      for (int32_t slot : c.perFrame) want.push_back({slot, {}});
    want.push_back({0, {1}});  // the deleting destructor, once
    ExpectCalls(OfKind(plugin.Calls(), c.kind), want);
    // A null adapter when both halves are zero, else a pointer.
    if (c.kind == kTestMarlin) {
      const TestPluginCall init = OfKind(plugin.Calls(), c.kind)[1];
      EXPECT_EQ(c.luidLow == 0 && c.luidHigh == 0, init.args[5] == 0);
    }
  }
  EXPECT_GE(ran, 3);
}

// Tiles reach the plug-in one by one, columns left to right and each column
// top to bottom; the enlarged picture is whole and every frame its own.
TEST(AisrStage, TiledPicturesComeBackWhole) {
  const bool is64 = Is64BitSystem();
  // 32-bit: 640x360 in 2 x 2 tiles of 320x180. 64-bit with hwa: 961x540 in
  // 2 x 1 tiles of 481x540, the second starting at 480. The plug-in works on
  // windows of each tile with "espcn"'s reach of 4 pixels of context on each
  // side across an axis of more than one tile.
  const uint32_t w = is64 ? 961 : 640, h = is64 ? 540 : 360;
  const uint32_t tw = is64 ? 481 : 320, th = is64 ? 540 : 180, tiles = is64 ? 2 : 4;
  const uint32_t ww = tw + 8, wh = is64 ? th : th + 8;
  TestPlugin plugin(L"Marlin.dll");
  ASSERT_TRUE(plugin.loaded());
  StageSetup setup;
  setup.width = w;
  setup.height = h;
  setup.outputWidth = 2 * w;
  setup.outputHeight = 2 * h;
  setup.hwa = 1;
  {
    StageRig rig(setup);
    EXPECT_TRUE(rig.Push(10));
    EXPECT_TRUE(rig.Push(20, 64));  // rows with a gap: packed first
    ASSERT_TRUE(rig.proc().config().tiled);
    EXPECT_EQ(tw, rig.proc().config().tileWidth);
    EXPECT_EQ(th, rig.proc().config().tileHeight);
    ExpectEnlarged(rig, {10, 20}, w, h);
  }
  const std::vector<TestPluginCall> calls = OfKind(plugin.Calls(), kTestMarlin);
  ASSERT_EQ(size_t(2 + 2 * tiles * 3 + 1), calls.size());
  EXPECT_EQ(int32_t(ww), calls[1].args[0]);
  EXPECT_EQ(int32_t(wh), calls[1].args[1]);
}

TEST(AisrStage, FramesNotSmallerThanTheOutputPassUnchanged) {
  TestPlugin plugin(L"Heron.dll");
  StageSetup setup;
  setup.outputWidth = 64;
  setup.outputHeight = 48;
  StageRig rig(setup);
  EXPECT_TRUE(rig.Push(1));              // as large as the output
  EXPECT_TRUE(rig.Push(2, 16, 80, 60));  // larger
  ASSERT_EQ(2u, rig.delivered().size());
  EXPECT_TRUE(rig.delivered()[0].sameFrame);
  EXPECT_TRUE(rig.delivered()[1].sameFrame);
  EXPECT_TRUE(rig.delivered()[1].picture == Painted(80, 60, 2));
  EXPECT_FALSE(rig.proc().initialised());
  rig.Flush();  // nothing held, nothing to do
  EXPECT_TRUE(plugin.Calls().empty());
  // Larger than the output across but lower: enlarged.
  EXPECT_TRUE(rig.Push(3, 0, 80, 40));
  ASSERT_EQ(3u, rig.delivered().size());
  EXPECT_FALSE(rig.delivered()[2].sameFrame);
  EXPECT_EQ(160u, rig.delivered()[2].width);
  EXPECT_TRUE(rig.delivered()[2].picture == Repeated2x(Painted(80, 40, 3), 80, 40));
}

TEST(AisrStage, ANewPictureSizeInitialisesAgain) {
  TestPlugin plugin(L"Heron.dll");
  StageSetup setup;
  setup.outputWidth = 200;
  setup.outputHeight = 160;
  {
    StageRig rig(setup);
    EXPECT_TRUE(rig.Push(1));
    EXPECT_TRUE(rig.Push(2, 0, 80, 60));
    EXPECT_TRUE(rig.Push(3, 0, 80, 60));
    ASSERT_EQ(3u, rig.delivered().size());
    EXPECT_TRUE(rig.delivered()[0].picture == Repeated2x(Painted(64, 48, 1), 64, 48));
    EXPECT_TRUE(rig.delivered()[1].picture == Repeated2x(Painted(80, 60, 2), 80, 60));
    EXPECT_TRUE(rig.delivered()[2].picture == Repeated2x(Painted(80, 60, 3), 80, 60));
    EXPECT_EQ(80u, rig.proc().config().width);
  }
  // Two back-ends, each made, initialised for its size and destroyed.
  std::vector<TestPluginCall> calls = OfKind(plugin.Calls(), kTestHeron);
  std::vector<int32_t> inits;
  int deletes = 0;
  for (const TestPluginCall& c : calls) {
    if (c.slot == 1) inits.push_back(c.args[0]);
    if (c.slot == 0) ++deletes;
  }
  EXPECT_EQ((std::vector<int32_t>{64, 80}), inits);
  EXPECT_EQ(2, deletes);
}
