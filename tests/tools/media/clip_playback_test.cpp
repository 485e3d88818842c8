// The clip writer's files must play in the real DirectShow runtime: every
// frame arrives, with the stream's times and the bytes that were written.
#include <gtest/gtest.h>

#include "graph/grabber_graph.h"
#include "media/test_clip.h"
#include "media/test_picture.h"

using kamedia::Layout;

namespace {

struct ClipCase { const char* name; Layout layout; };

class ClipPlayback : public ::testing::TestWithParam<ClipCase> {};

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

TEST_P(ClipPlayback, EveryFrameArrivesIntact) {
  kagraph::ComScope com;
  ASSERT_HRESULT_SUCCEEDED(com.hr());
  const int w = 64, h = 48, frames = 10;
  const Layout layout = GetParam().layout;
  const std::wstring path = kagraph::PathBesideProgram(std::wstring(L"clip_") +
                                                std::wstring(GetParam().name, GetParam().name + strlen(GetParam().name)) + L".avi");
  ASSERT_TRUE(kamedia::WriteTestClip(Narrow(path), layout, w, h, frames, /*interlaced=*/true));
  kagraph::GrabberGraph graph;
  ASSERT_HRESULT_SUCCEEDED(graph.Build(path, {}, /*count_input=*/true));
  ASSERT_HRESULT_SUCCEEDED(graph.RunToCompletion());
  std::vector<kagraph::GrabbedSample> got = graph.TakeSamples();
  ASSERT_EQ(got.size(), size_t(frames));
  EXPECT_EQ(graph.input_samples(), frames);
  EXPECT_EQ(graph.output_samples(), frames);
  for (int n = 0; n < frames; ++n) {
    EXPECT_TRUE(got[n].has_time);
    EXPECT_EQ(got[n].start, n * 400000LL);
    EXPECT_EQ(got[n].stop, (n + 1) * 400000LL);
    std::vector<uint8_t> written;
    kamedia::DrawTestPicture(layout, w, h, n, true, written);
    EXPECT_TRUE(got[n].data == written) << "frame " << n;
  }
}

// Wine's splitter refuses NV12 streams (no pin type it can offer), so NV12
// clips are not among the cases.
INSTANTIATE_TEST_SUITE_P(Layouts, ClipPlayback,
                         ::testing::Values(ClipCase{"YUY2", Layout::kYUY2}, ClipCase{"UYVY", Layout::kUYVY},
                                           ClipCase{"YV12", Layout::kYV12}, ClipCase{"I420", Layout::kI420},
                                           ClipCase{"RGB24", Layout::kRGB24},
                                           ClipCase{"RGB32", Layout::kRGB32}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
