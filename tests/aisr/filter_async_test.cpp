// The filter with the Heron back-end, asynchronous on a 64-bit system (a
// threaded engine, untiled pictures) and synchronous elsewhere: a hundred
// times run, flush as a seek does, run on, and stop with frames in flight.
// Nothing hangs, no picture comes twice, and a last clean run delivers every
// frame in order.
#include <gtest/gtest.h>

#include <set>

#include "../filter/dshow/filter_rig.h"
#include "graph/com_scope.h"
#include "host_system.h"
#include "media/test_picture.h"
#include "test_plugin/test_plugin_control.h"

using namespace katest;

namespace {

constexpr int kW = 64, kH = 48;
constexpr REFERENCE_TIME kFrameTime = 400000;

PushOptions At(int n) {
  PushOptions o;
  o.start = n * kFrameTime;
  o.stop = o.start + kFrameTime;
  return o;
}

std::vector<BYTE> Picture(int n) {
  std::vector<BYTE> out;
  kamedia::DrawTestPicture(kamedia::Layout::kYV12, kW, kH, n, false, out);
  return out;
}

}  // namespace

TEST(AisrFilter, SeeksAndStopsWithFramesInFlightAHundredTimes) {
  kagraph::ComScope com;
  // The test plug-in beside the program, its fetches slowed down so that
  // frames wait in the ring when the flushes and stops come.
  HMODULE plugin = LoadLibraryW((aisrtest::ProgramFolder() + L"AI\\Heron.dll").c_str());
  ASSERT_TRUE(plugin);
  reinterpret_cast<TestPluginDelayFetchFn>(GetProcAddress(plugin, "TestPlugin_DelayFetch"))(2);
  const std::string config = ConfigText(
      "yv12", 2 * kW, 2 * kH, 25, 1,
      "<aisr model=\"upconv7\" hwa=\"0\" hwa_engine=\"0\" luid_low=\"0\" luid_high=\"0\" />\n");
  FilterRig rig;
  ASSERT_EQ(S_OK, rig.Configure(config));
  ASSERT_EQ(S_OK, rig.ConnectInput(VideoType(MEDIASUBTYPE_YV12, kW, kH, 12)));
  ASSERT_EQ(S_OK, rig.ConnectOutput());
  for (int cycle = 0; cycle < 100; ++cycle) {
    SCOPED_TRACE(testing::Message() << "cycle " << cycle);
    ASSERT_EQ(S_OK, rig.control->Run());
    for (int n = 0; n < 4; ++n) rig.source->Push(Picture(n), At(n));
    ASSERT_TRUE(rig.sink->WaitFor(1));  // the back-end is at work
    ASSERT_EQ(S_OK, rig.source->pin->DeliverBeginFlush());
    ASSERT_EQ(S_OK, rig.source->pin->DeliverEndFlush());
    rig.source->pin->DeliverNewSegment(0, MAXLONGLONG, 1.0);
    rig.sink->Take();
    for (int n = 10; n < 14; ++n) rig.source->Push(Picture(n), At(n));
    ASSERT_TRUE(rig.sink->WaitFor(1));
    rig.control->Stop();  // some of these are still on their way
    // Each picture at most once.
    std::set<REFERENCE_TIME> seen;
    for (REFERENCE_TIME t : rig.sink->Starts()) EXPECT_TRUE(seen.insert(t).second) << t;
    rig.sink->Take();
  }
  ASSERT_EQ(S_OK, rig.control->Run());
  for (int n = 0; n < 6; ++n) ASSERT_EQ(S_OK, rig.source->Push(Picture(n), At(n)));
  rig.source->pin->DeliverEndOfStream();
  ASSERT_TRUE(rig.sink->WaitForEnd());
  std::vector<REFERENCE_TIME> starts = rig.sink->Starts();
  ASSERT_EQ(6u, starts.size());
  for (int n = 0; n < 6; ++n) EXPECT_EQ(n * kFrameTime, starts[size_t(n)]);
  rig.control->Stop();
  FreeLibrary(plugin);
}
