// A flush in Wine's real graph while the stages that enlarge pictures are in
// the middle of one (a slow super-resolution library standing in for a large
// picture, the test plug-in with slow fetches for the AI back-ends) and the
// source keeps sending: the flush does not wait for the picture in progress
// or for the frames behind it, nothing from before it comes out after it,
// and the stream goes on afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../filter/dshow/filter_rig.h"
#include "engine/superres_library.h"
#include "graph/com_scope.h"
#include "host_system.h"
#include "media/test_picture.h"
#include "test_plugin/test_plugin_control.h"

using namespace katest;

namespace {

constexpr int kW = 1280, kH = 720;
constexpr REFERENCE_TIME kFrameTime = 400000;
// Far below the seconds a picture in progress takes here, far above a flush.
constexpr double kFlushLimitMs = 500;

// The library double: while slow, an upscale takes five seconds unless the
// stage asks it to stop; the doubled picture is left as the pool gave it.
struct SlowLibrary {
  std::atomic<bool> slow{true};
  SuperRes2xStopFn stop = nullptr;
  void* user = nullptr;
} g_library;

SuperRes2xContext* SlowCreate(int32_t w, int32_t h, int32_t history) {
  return SuperRes2x_Create(w, h, history);
}
void SlowSetStop(SuperRes2xContext* c, SuperRes2xStopFn stop, void* user) {
  g_library.stop = stop;
  g_library.user = user;
  SuperRes2x_SetStop(c, stop, user);
}
int32_t SlowAdd(SuperRes2xContext*, const uint8_t* const[3], int32_t, void*, int32_t) { return 0; }
int32_t SlowUpscale(SuperRes2xContext*, uint8_t* const[3], void**, int32_t) {
  for (int ms = 0; g_library.slow && ms < 5000; ms += 5) {
    if (g_library.stop && g_library.stop(g_library.user)) return -2;
    Sleep(5);
  }
  return 0;
}
const SuperResLibrary kSlowLibrary = {SlowCreate, SlowAdd, SlowUpscale, SuperRes2x_Destroy, SlowSetStop};

struct FlushCase {
  const char* name;
  const char* plugin;  // the test plug-in slowed down, or null for the library double
  std::string extra;   // the configuration's further elements
  bool superResolution;
};

std::string Aisr(const char* model, int hwa) {
  return std::string("<aisr model=\"") + model + "\" hwa=\"" + std::to_string(hwa) +
         "\" hwa_engine=\"0\" luid_low=\"0\" luid_high=\"0\" />\n";
}

double MsSince(const LARGE_INTEGER& start) {
  LARGE_INTEGER now, f;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&f);
  return 1000.0 * double(now.QuadPart - start.QuadPart) / double(f.QuadPart);
}

}  // namespace

TEST(FlushGraph, AFlushDoesNotWaitForThePictureInProgress) {
  kagraph::ComScope com;
  const FlushCase cases[] = {
      {"superresolution", nullptr, "", true},
      {"espcn", "Heron.dll", Aisr("espcn", 0), false},
      {"upconv7 with hwa", "Marlin.dll", Aisr("upconv7", 1), false},
  };
  std::vector<BYTE> picture;
  kamedia::DrawTestPicture(kamedia::Layout::kYV12, kW, kH, 0, false, picture);
  for (const FlushCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestPluginDelayFetchFn delay = nullptr;
    HMODULE plugin = nullptr;
    if (c.plugin) {
      const std::string name(c.plugin);
      plugin = LoadLibraryW((aisrtest::ProgramFolder() + L"AI\\" + std::wstring(name.begin(), name.end())).c_str());
      ASSERT_TRUE(plugin);
      delay = reinterpret_cast<TestPluginDelayFetchFn>(GetProcAddress(plugin, "TestPlugin_DelayFetch"));
      delay(150);  // a 1280x720 picture: 16 tiles on a 32-bit system, 4 with hwa on a 64-bit one
    } else {
      g_library.slow = true;
      SuperRes_SetLibrary(&kSlowLibrary);
    }
    std::string config = ConfigText("yv12", 2 * kW, 2 * kH, 25, 1, c.extra);
    if (c.superResolution) config.replace(config.find("bilinear"), strlen("bilinear"), "superresolution");
    {
      FilterRig rig;
      rig.source->bufferBytes = LONG(picture.size());
      ASSERT_EQ(S_OK, rig.Start(config, VideoType(MEDIASUBTYPE_YV12, kW, kH, 12)));
      std::atomic<bool> stop{false};
      std::atomic<int> pushed{0};
      std::thread feeder([&] {
        for (int n = 0; !stop; ++n)
          if (rig.source->Push(picture, FrameAt(n, kFrameTime)) == S_OK) ++pushed;
      });
      // Frames queued behind the one in progress, the source blocked.
      while (pushed.load() < 4) Sleep(10);
      Sleep(200);
      LARGE_INTEGER start;
      QueryPerformanceCounter(&start);
      ASSERT_EQ(S_OK, rig.source->pin->DeliverBeginFlush());
      stop = true;
      feeder.join();
      ASSERT_EQ(S_OK, rig.source->pin->DeliverEndFlush());
      const double flushMs = MsSince(start);
      EXPECT_LT(flushMs, kFlushLimitMs);
      // What was in the stages before the flush never comes out.
      rig.sink->Take();
      Sleep(500);
      EXPECT_EQ(0u, rig.sink->Count());
      // The stream goes on with pictures of its own.
      if (delay) delay(0);
      g_library.slow = false;
      ASSERT_EQ(S_OK, rig.source->pin->DeliverNewSegment(0, MAXLONGLONG, 1.0));
      for (int n = 0; n < 3; ++n) ASSERT_EQ(S_OK, rig.source->Push(picture, FrameAt(100 + n, kFrameTime)));
      ASSERT_EQ(S_OK, rig.source->pin->DeliverEndOfStream());
      ASSERT_TRUE(rig.sink->WaitForEnd(30000));
      const std::vector<REFERENCE_TIME> starts = rig.sink->Starts();
      ASSERT_EQ(3u, starts.size());
      for (int n = 0; n < 3; ++n) EXPECT_EQ((100 + n) * kFrameTime, starts[size_t(n)]);
      rig.control->Stop();
      std::printf("%s: flush %.1f ms\n", c.name, flushMs);
    }
    if (plugin) FreeLibrary(plugin);
    SuperRes_SetLibrary(nullptr);
  }
}
