// Seeking a real graph through the filter: File Source -> AVI Splitter -> the
// filter -> Sample Grabber -> Null Renderer. Each frame of the clip is one
// flat grey, so every output frame tells which original it stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filter_rig.h"
#include "graph/com_scope.h"
#include "graph/grabber_graph.h"
#include "media/avi_writer.h"
#include "media/test_picture.h"

using namespace katest;

namespace {

constexpr int kW = 64, kH = 48, kFrames = 10, kSeekFrame = 6;
constexpr REFERENCE_TIME kFrameTime = 400000;

uint8_t Grey(int frame) { return uint8_t(40 + 16 * frame); }

std::wstring WriteGreyClip() {
  const std::wstring path = kagraph::PathBesideProgram(L"ka_filter_seek_clip.avi");
  kamedia::AviVideoFormat format;
  format.width = kW;
  format.height = kH;
  format.fourcc = kamedia::LayoutFourcc(kamedia::Layout::kYUY2);
  format.bit_count = 16;
  format.rate = 25;
  kamedia::AviWriter writer;
  std::vector<uint8_t> frame(kW * kH * 2);
  if (!writer.Open(std::string(path.begin(), path.end()), format, uint32_t(frame.size())))
    return L"";
  for (int i = 0; i < kFrames; ++i) {
    // Luma and chroma alike: a grey whose luma survives the conversion.
    for (size_t b = 0; b < frame.size(); b += 2) {
      frame[b] = Grey(i);
      frame[b + 1] = 128;
    }
    if (!writer.WriteFrame(frame.data(), uint32_t(frame.size()))) return L"";
  }
  return writer.Close() ? path : L"";
}

// The original frame an output frame stands for, from its first luma byte;
// -1 when it matches none.
int SourceFrame(const kagraph::GrabbedSample& s) {
  if (s.data.empty()) return -1;
  for (int i = 0; i < kFrames; ++i) {
    if (s.data[0] == Grey(i)) return i;
  }
  return -1;
}

template <class T>
T* Query(IUnknown* from, REFIID iid) {
  T* p = nullptr;
  from->QueryInterface(iid, reinterpret_cast<void**>(&p));
  return p;
}

}  // namespace

TEST(Seeking, GraphSeeksThroughTheFilterAndFramesFollowWithTheirNewTimes) {
  kagraph::ComScope com;
  const std::wstring path = WriteGreyClip();
  ASSERT_FALSE(path.empty());
  HRESULT hr = S_OK;
  auto* filter = static_cast<CFilter*>(CFilter::CreateInstance(nullptr, &hr));
  filter->NonDelegatingAddRef();
  ASSERT_EQ(S_OK, filter->SetXMLConfig(ConfigText("yv12", kW, kH, 25, 1).c_str()));
  {
    kagraph::GrabberGraph graph;
    ASSERT_EQ(S_OK, graph.Build(path, {filter}));
    IMediaSeeking* seeking = Query<IMediaSeeking>(graph.graph(), IID_IMediaSeeking);
    IMediaControl* control = Query<IMediaControl>(graph.graph(), IID_IMediaControl);
    ASSERT_TRUE(seeking && control);

    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(kFrames * kFrameTime, duration);
    DWORD caps = 0;
    EXPECT_EQ(S_OK, seeking->GetCapabilities(&caps));
    const DWORD wanted = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration;
    EXPECT_EQ(wanted, caps & wanted);

    // Paused with frames on their way, the graph seeks to frame 6.
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    OAFilterState state;
    ASSERT_EQ(S_OK, control->GetState(5000, &state));
    LONGLONG at = kSeekFrame * kFrameTime;
    EXPECT_EQ(S_OK, seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr,
                                          AM_SEEKING_NoPositioning));
    EXPECT_EQ(S_OK, graph.RunToCompletion());

    // Whatever passed before the seek came from the frames before 6; after
    // it, frames 6 to 9 follow with times that start the new segment again.
    std::vector<kagraph::GrabbedSample> got = graph.TakeSamples();
    auto first = std::find_if(got.begin(), got.end(), [](const kagraph::GrabbedSample& s) {
      return SourceFrame(s) >= kSeekFrame;
    });
    for (auto it = got.begin(); it != first; ++it) EXPECT_LT(SourceFrame(*it), kSeekFrame);
    ASSERT_EQ(kFrames - kSeekFrame, got.end() - first);
    for (int i = 0; first + i != got.end(); ++i) {
      const kagraph::GrabbedSample& s = first[i];
      EXPECT_EQ(kSeekFrame + i, SourceFrame(s)) << i;
      EXPECT_TRUE(s.has_time);
      EXPECT_EQ(i * kFrameTime, s.start) << i;
      EXPECT_EQ((i + 1) * kFrameTime, s.stop) << i;
    }
    seeking->Release();
    control->Release();
  }
  filter->NonDelegatingRelease();
  DeleteFileW(path.c_str());
}
