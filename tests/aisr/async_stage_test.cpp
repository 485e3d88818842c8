// The asynchronous back-ends on a 64-bit system in a threaded engine: a
// worker of the proxy fetches and delivers while the stage submits. Order,
// drains at flushes and markers, failures that drop only their own frame,
// and teardown. Elsewhere every case skips.
#include <gtest/gtest.h>

#include "aisr/proxies.h"
#include "aisr_rig.h"

using namespace aisrtest;

namespace {

class AsyncStage : public testing::Test {
 protected:
  void SetUp() override {
    if (!Is64BitSystem()) GTEST_SKIP() << "asynchronous back-ends run on 64-bit systems only";
  }
};

StageSetup Threaded(int32_t hwa = 0, int32_t hwaEngine = 0) {
  StageSetup s;
  s.threaded = true;
  s.hwa = hwa;
  s.hwaEngine = hwaEngine;
  return s;
}

// The enlarged frames, in delivery order, are those of `seeds`, each its own
// picture, and delivered by a thread other than the stage's.
void ExpectDelivered(const std::vector<StageRig::Delivered>& got, const std::vector<uint8_t>& seeds,
                     uint32_t w = 64, uint32_t h = 48) {
  ASSERT_EQ(seeds.size(), got.size());
  for (size_t i = 0; i < seeds.size(); ++i) {
    EXPECT_TRUE(got[i].picture == Repeated2x(Painted(w, h, seeds[i]), w, h)) << "frame " << i;
    EXPECT_NE(GetCurrentThreadId(), got[i].thread) << "frame " << i;
  }
}

// The most submissions that were ahead of the fetches at any point.
int MostAhead(const std::vector<TestPluginCall>& calls, int32_t submitSlot, int32_t fetchSlot) {
  int ahead = 0, most = 0;
  for (const TestPluginCall& c : calls) {
    if (c.slot == submitSlot) most = std::max(most, ++ahead);
    if (c.slot == fetchSlot) --ahead;
  }
  return most;
}

}  // namespace

TEST_F(AsyncStage, KeepsTheOrderWithASlowFetchAndRunsAheadWithinTheBound) {
  TestPlugin plugin(L"Heron.dll");
  plugin.DelayFetch(5);
  std::vector<uint8_t> seeds;
  {
    StageRig rig(Threaded());
    for (uint8_t s = 1; s <= 16; ++s) {
      seeds.push_back(s);
      EXPECT_TRUE(rig.Push(s));
    }
    EXPECT_TRUE(rig.proc().config().asynchronous);
    rig.Flush();
    ExpectDelivered(rig.delivered(), seeds);
    EXPECT_TRUE(rig.AllFramesBack());
  }
  // 64x48: b = 11 frames may wait, so at most 12 pictures are submitted ahead.
  const int ahead = MostAhead(OfKind(plugin.Calls(), kTestHeron), 3, 2);
  EXPECT_LE(ahead, 12);
  EXPECT_GE(ahead, 2);
}

TEST_F(AsyncStage, FlushesDrainAndLaterFramesStillCome) {
  TestPlugin plugin(L"Heron.dll");
  StageRig rig(Threaded());
  std::vector<uint8_t> seeds;
  for (int reset = 0; reset < 20; ++reset) {
    for (int f = 0; f < 2; ++f) {
      const uint8_t s = uint8_t(2 * reset + f + 1);
      seeds.push_back(s);
      EXPECT_TRUE(rig.Push(s));
    }
    rig.Flush();
    EXPECT_EQ(seeds.size(), rig.delivered().size()) << "after reset " << reset;
    EXPECT_TRUE(rig.AllFramesBack());
  }
  EXPECT_TRUE(rig.Push(99));
  seeds.push_back(99);
  rig.DestroyStage();  // with a frame in flight
  ExpectDelivered(rig.delivered(), seeds);
  EXPECT_TRUE(rig.AllFramesBack());
}

TEST_F(AsyncStage, EndOfStreamComesAfterTheLastFrame) {
  TestPlugin plugin(L"Heron.dll");
  plugin.DelayFetch(3);
  StageRig rig(Threaded());
  for (uint8_t s = 1; s <= 5; ++s) EXPECT_TRUE(rig.Push(s));
  rig.PushMarker();
  const std::vector<StageRig::Delivered> got = rig.delivered();
  ASSERT_EQ(6u, got.size());
  EXPECT_TRUE(got.back().marker);
  for (size_t i = 0; i < 5; ++i) EXPECT_FALSE(got[i].marker);
}

// Submission 2 and fetch 4 fail: frames 2 and 5 are dropped, every other
// frame comes with its own picture, and every frame comes back.
TEST_F(AsyncStage, AFailedSubmissionOrFetchDropsOnlyItsOwnFrame) {
  TestPlugin plugin(L"Heron.dll");
  plugin.Fail(kTestHeron, 3, 2, E_FAIL);
  plugin.Fail(kTestHeron, 2, 4, E_FAIL);
  StageRig rig(Threaded());
  for (uint8_t s = 1; s <= 6; ++s) EXPECT_TRUE(rig.Push(s));
  rig.Flush();
  std::vector<StageRig::Delivered> got = rig.delivered();
  ExpectDelivered(got, {1, 3, 4, 6});
  EXPECT_TRUE(rig.AllFramesBack());
}

// Tiled pictures on the Plover back-end: the worker fetches tile by tile; a
// failed tile submission in the middle of a picture drops that picture only.
TEST_F(AsyncStage, TiledPicturesComeBackWholeFromTheWorker) {
  TestPlugin plugin(L"Plover.dll");
  plugin.Fail(kTestPlover, 5, 4, E_FAIL);  // frame 2, tile 2 of 2
  StageSetup setup = Threaded(1, 1);
  setup.width = 961;
  setup.height = 540;
  setup.outputWidth = 2 * 961;
  setup.outputHeight = 2 * 540;
  StageRig rig(setup);
  for (uint8_t s = 1; s <= 4; ++s) EXPECT_TRUE(rig.Push(s));
  EXPECT_TRUE(rig.proc().config().asynchronous);
  EXPECT_TRUE(rig.proc().config().tiled);
  rig.Flush();
  ExpectDelivered(rig.delivered(), {1, 3, 4}, 961, 540);
  EXPECT_TRUE(rig.AllFramesBack());
}

TEST_F(AsyncStage, AnUnthreadedEngineStaysSynchronous) {
  TestPlugin plugin(L"Heron.dll");
  StageRig rig(StageSetup{});
  EXPECT_TRUE(rig.Push(1));
  EXPECT_FALSE(rig.proc().config().asynchronous);
  ASSERT_EQ(1u, rig.delivered().size());
  EXPECT_EQ(GetCurrentThreadId(), rig.delivered()[0].thread);
}

namespace {

struct Collected {
  std::mutex mutex;
  std::vector<uint8_t> firstBytes;  // of each delivered picture, in order
};
int32_t CollectFirstByte(void* context, FrameRecord* frame) {
  auto* c = static_cast<Collected*>(context);
  std::lock_guard<std::mutex> lock(c->mutex);
  c->firstBytes.push_back(frame->desc.plane0[0]);
  return 0;
}

}  // namespace

// A proxy destroyed while its worker still has frames queued: the worker
// fetches and delivers them through the whole proxy, not one half torn down.
TEST_F(AsyncStage, AProxyDestroyedWithFramesQueuedDeliversThemFirst) {
  constexpr uint32_t kW = 8, kH = 4, kFrames = 6;
  TestPlugin plugin(L"Heron.dll");
  plugin.DelayFetch(10);
  StageRig rig(Threaded());  // for a threaded engine
  AISR::HeronProxy* proxy = AISR::CreateHeronProxy(4, AISR::ComputeProxyParams(kW, kH, 2 * kW, 2 * kH));
  ASSERT_TRUE(proxy != nullptr);
  Collected collected;
  AISR::Config config = {};
  config.is64 = 1;
  config.scale = 2;
  config.width = config.tileWidth = config.windowWidth = kW;
  config.height = config.tileHeight = config.windowHeight = kH;
  config.outputWidth = 2 * kW;
  config.outputHeight = 2 * kH;
  config.deliver = &CollectFirstByte;
  config.deliverContext = &collected;
  config.aiModel = rig.engine()->config.aiModel;
  config.threaded = rig.engine()->threaded != 0;
  ASSERT_EQ(S_OK, proxy->Initialize(config));
  ASSERT_TRUE(config.asynchronous);
  FrameRecord frames[kFrames] = {};
  std::vector<uint8_t> pictures[kFrames], outputs[kFrames];
  for (uint32_t f = 0; f < kFrames; ++f) {
    pictures[f].assign(kW * kH * 4, uint8_t(f + 1));
    outputs[f].assign(4 * kW * kH * 4, 0);
    frames[f].desc.plane0 = outputs[f].data();
    proxy->ReservePlace();
    ASSERT_EQ(S_OK, proxy->Receive(pictures[f].data()));
    proxy->Publish(&frames[f], 0);
  }
  delete proxy;  // most frames still wait for their slow fetch
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 6}), collected.firstBytes);
}

// A new picture size while frames of the old one still wait for the worker:
// they come first, each once, then the new ones from a back-end made for
// their size.
TEST_F(AsyncStage, ANewPictureSizeDeliversTheOldFramesFirst) {
  TestPlugin plugin(L"Heron.dll");
  plugin.DelayFetch(5);
  StageSetup setup = Threaded();
  setup.outputWidth = 200;
  setup.outputHeight = 160;
  StageRig rig(setup);
  struct Pushed {
    uint8_t seed;
    uint32_t w, h;
  };
  const Pushed pushed[] = {{1, 64, 48}, {2, 64, 48}, {3, 64, 48}, {4, 80, 60}, {5, 80, 60}, {6, 64, 48}};
  for (const Pushed& p : pushed) EXPECT_TRUE(rig.Push(p.seed, 0, p.w, p.h));
  rig.Flush();
  const std::vector<StageRig::Delivered> got = rig.delivered();
  ASSERT_EQ(6u, got.size());
  for (size_t i = 0; i < 6; ++i) {
    const Pushed& p = pushed[i];
    EXPECT_EQ(2 * p.w, got[i].width) << "frame " << i;
    EXPECT_TRUE(got[i].picture == Repeated2x(Painted(p.w, p.h, p.seed), p.w, p.h)) << "frame " << i;
  }
  EXPECT_TRUE(rig.AllFramesBack());
  std::vector<int32_t> inits;
  for (const TestPluginCall& c : OfKind(plugin.Calls(), kTestHeron))
    if (c.slot == 1) inits.push_back(c.args[0]);
  EXPECT_EQ((std::vector<int32_t>{64, 80, 64}), inits);
}
