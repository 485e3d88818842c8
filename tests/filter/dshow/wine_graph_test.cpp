// The filter in Wine's real graph: File Source -> AVI Splitter -> the filter
// -> Sample Grabber -> Null Renderer, on uncompressed clips written here in
// each format the splitter delivers. Frame counts, sizes, subtype, times and
// every byte are checked against the engine run directly on the same frames.
#include <gtest/gtest.h>

#include "engine_direct.h"
#include "filter_rig.h"
#include "graph/com_scope.h"
#include "graph/grabber_graph.h"
#include "graph/interlace_tagger.h"
#include "media/test_clip.h"
#include "media/test_picture.h"

using namespace katest;
using kamedia::Layout;

namespace {

constexpr int kW = 96, kH = 64, kFrames = 6;

struct Clip {
  const char* name;
  Layout layout;
};
const Clip kClips[] = {{"YUY2", Layout::kYUY2},   {"UYVY", Layout::kUYVY},
                       {"I420", Layout::kI420},   {"YV12", Layout::kYV12},
                       {"RGB24", Layout::kRGB24}, {"RGB32", Layout::kRGB32}};

struct Job {
  const char* name;
  std::string config;
  int width, height;
  GUID subtype;
  // The clip's frames marked as interlaced, top field first, by a tagger
  // behind the splitter (an AVI cannot say so itself).
  bool fields = false;
};

std::vector<Job> Jobs() {
  return {
      {"scale", ConfigText("nv12", 160, 120, 25, 1), 160, 120, MEDIASUBTYPE_NV12},
      {"crop", ConfigText("yv12", kW, kH, 25, 1,
                          "<crop left=\"8\" top=\"8\" right=\"8\" bottom=\"8\" />\n"),
       kW, kH, MEDIASUBTYPE_YV12},
      {"rotate", ConfigText("rgb32", kH, kW, 25, 1, "<rotate direction=\"clockwise\">90</rotate>\n"),
       kH, kW, MEDIASUBTYPE_RGB32},
      {"deinterlace", ConfigText("nv12", kW, kH, 25, 1,
                                 "<framestructure deinterlacemethod=\"blend\">progressive"
                                 "</framestructure>\n"),
       kW, kH, MEDIASUBTYPE_NV12},
      {"deinterlace_fields", ConfigText("nv12", kW, kH, 25, 1,
                                        "<framestructure deinterlacemethod=\"blend\">progressive"
                                        "</framestructure>\n"),
       kW, kH, MEDIASUBTYPE_NV12, true},
      {"deinterlace_double_rate", ConfigText("nv12", kW, kH, 50, 1,
                                             "<framestructure deinterlacemethod=\"motionadaptive\">"
                                             "progressive</framestructure>\n"),
       kW, kH, MEDIASUBTYPE_NV12, true},
      {"framerate", ConfigText("nv12", kW, kH, 50, 1, ""), kW, kH, MEDIASUBTYPE_NV12},
      {"framerate_hq", WithConversionMethod(ConfigText("yv12", kW, kH, 50, 1, ""), "motioncompensated_hq"), kW, kH, MEDIASUBTYPE_YV12},
  };
}

std::vector<uint8_t> Frame(Layout layout, int n) {
  std::vector<uint8_t> f;
  kamedia::DrawTestPicture(layout, kW, kH, n, true, f);
  return f;
}

std::wstring WriteClip(const Clip& clip) {
  const std::wstring path = kagraph::PathBesideProgram(std::wstring(L"ka_filter_clip_") +
                                                       std::wstring(clip.name, clip.name + strlen(clip.name)) +
                                                       L".avi");
  const std::string narrow(path.begin(), path.end());
  return kamedia::WriteTestClip(narrow, clip.layout, kW, kH, kFrames, /*interlaced=*/true) ? path : L"";
}

}  // namespace

TEST(WineGraph, EverySplitterFormatThroughEveryKindOfJob) {
  kagraph::ComScope com;
  for (const Clip& clip : kClips) {
    const std::wstring path = WriteClip(clip);
    ASSERT_FALSE(path.empty()) << clip.name;
    for (const Job& job : Jobs()) {
      SCOPED_TRACE(std::string(clip.name) + " " + job.name);
      HRESULT hr = S_OK;
      auto* filter = static_cast<CFilter*>(CFilter::CreateInstance(nullptr, &hr));
      filter->NonDelegatingAddRef();
      ASSERT_EQ(S_OK, filter->SetXMLConfig(job.config.c_str()));
      CMediaType input;
      IBaseFilter* tagger = nullptr;
      if (job.fields)
        (new CInterlaceTagger(true, &hr))->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&tagger));
      std::vector<IBaseFilter*> chain = {filter};
      if (tagger) chain.insert(chain.begin(), tagger);
      {
        kagraph::GrabberGraph graph;
        ASSERT_EQ(S_OK, graph.Build(path, chain, true));
        input = static_cast<CBasePin*>(filter->GetPin(0))->CurrentMediaType();
        ASSERT_EQ(S_OK, graph.RunToCompletion());
        const AM_MEDIA_TYPE& out = graph.grabbed_type();
        EXPECT_TRUE(IsEqualGUID(job.subtype, out.subtype));
        ASSERT_GE(out.cbFormat, sizeof(VIDEOINFOHEADER2));
        const auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(out.pbFormat);
        EXPECT_EQ(job.width, v->bmiHeader.biWidth);
        EXPECT_EQ(job.height, v->bmiHeader.biHeight);
        EXPECT_EQ(kFrames, graph.input_samples());

        EngineDirect direct;
        ASSERT_TRUE(direct.Start(job.config, input));
        for (int n = 0; n < kFrames; ++n) {
          std::vector<uint8_t> f = Frame(clip.layout, n);
          direct.Push(std::vector<BYTE>(f.begin(), f.end()), n * 400000LL, (n + 1) * 400000LL,
                      job.fields ? FIELD_TOP_FIRST : FIELD_PROGRESSIVE);
        }
        direct.End();
        std::vector<DirectFrame> want = direct.Frames();
        std::vector<kagraph::GrabbedSample> got = graph.TakeSamples();
        ASSERT_EQ(want.size(), got.size());
        ASSERT_FALSE(got.empty());
        for (size_t i = 0; i < got.size(); ++i) {
          EXPECT_TRUE(want[i].data == got[i].data) << "frame " << i;
          EXPECT_TRUE(got[i].has_time);
          if (i) EXPECT_GT(got[i].start, got[i - 1].start);
        }
        // Doubling the rate: two pictures per frame, on the 50 Hz grid.
        if (job.config.find("motioncompensated_hq") != std::string::npos) {
          EXPECT_EQ(got.size(), size_t(2 * kFrames));
          for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].start, REFERENCE_TIME(i) * 200000) << i;
        }
      }
      if (tagger) tagger->Release();
      filter->NonDelegatingRelease();
    }
    DeleteFileW(path.c_str());
  }
}
