// Many cycles of run, stop, flush and reconnection with frames in flight:
// nothing hangs, every sample comes back to its allocator, and the module
// has no object left at the end.
#include <gtest/gtest.h>

#include <thread>

#include "filter_rig.h"
#include "media/test_picture.h"

using namespace katest;

// The module's class table, so that DllCanUnloadNow of the layer answers for
// the filter objects made here.
CFactoryTemplate g_Templates[] = {
    {L"Loka Video Processor", &CLSID_KaVideoProc, CFilter::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = 1;

namespace {

constexpr int kW = 64, kH = 48;

// No sample of the allocator is outstanding: a decommitted allocator then
// accepts new properties.
bool AllSamplesBack(IMemAllocator* allocator) {
  ALLOCATOR_PROPERTIES props = {}, actual = {};
  allocator->GetProperties(&props);
  if (props.cbAlign <= 0) props.cbAlign = 1;
  return allocator->SetProperties(&props, &actual) == S_OK;
}

}  // namespace

TEST(Robustness, TwoHundredCyclesWithFramesInFlight) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  {
    FilterRig rig;
    ASSERT_EQ(S_OK, rig.Configure(ConfigText("nv12", kW, kH)));
    const CMediaType yuy2 = VideoType(MEDIASUBTYPE_YUY2, kW, kH, 16);
    const CMediaType uyvy = VideoType(MEDIASUBTYPE_UYVY, kW, kH, 16);
    ASSERT_EQ(S_OK, rig.ConnectInput(yuy2));
    rig.source->types.push_back(uyvy);
    ASSERT_EQ(S_OK, rig.ConnectOutput());
    std::vector<uint8_t> picture;
    kamedia::DrawTestPicture(kamedia::Layout::kYUY2, kW, kH, 0, false, picture);
    const std::vector<BYTE> frame(picture.begin(), picture.end());

    for (int cycle = 0; cycle < 200; ++cycle) {
      ASSERT_EQ(S_OK, rig.control->Run()) << cycle;
      std::atomic<bool> stop{false};
      std::thread feeder([&] {
        for (int n = 0; !stop && n < 6; ++n) {
          PushOptions o;
          o.start = n * 400000;
          o.stop = o.start + 400000;
          if (FAILED(rig.source->Push(frame, o))) break;
        }
      });
      // Half the cycles let frames reach the sink first; the others stop
      // with the first frames still in the engine.
      if (cycle % 2 == 0) rig.sink->WaitFor(rig.sink->Count() + 1, 5000);
      switch (cycle % 4) {
        case 1:  // a flush while frames are in flight
          rig.source->pin->DeliverBeginFlush();
          rig.source->pin->DeliverEndFlush();
          break;
        case 2:  // a new format while running
          rig.source->pin->Reconnect(cycle % 8 == 2 ? uyvy : yuy2);
          break;
        case 3:  // end of stream, possibly before the feeder is done
          rig.source->pin->DeliverEndOfStream();
          break;
      }
      stop = true;
      // The stop decommits the allocators, so a feeder blocked in
      // GetDeliveryBuffer comes free.
      ASSERT_EQ(S_OK, rig.control->Stop()) << cycle;
      feeder.join();
      if (cycle % 10 == 9) {  // a reconnection while stopped
        ASSERT_EQ(S_OK, rig.graph->Disconnect(rig.source->pin));
        ASSERT_EQ(S_OK, rig.graph->Disconnect(rig.In()));
        ASSERT_EQ(S_OK, rig.ConnectInput(cycle % 20 == 9 ? uyvy : yuy2));
        rig.source->types.push_back(cycle % 20 == 9 ? yuy2 : uyvy);
      }
    }
    EXPECT_GT(rig.sink->Count(), 0u);
    EXPECT_TRUE(AllSamplesBack(rig.sink->allocator));
    IMemAllocator* input = rig.InputPin()->Allocator();
    ASSERT_NE(nullptr, input);
    EXPECT_TRUE(AllSamplesBack(input));
  }
  EXPECT_EQ(S_OK, DllCanUnloadNow());
  CoUninitialize();
}
