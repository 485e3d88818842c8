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
      }
      if (tagger) tagger->Release();
      filter->NonDelegatingRelease();
    }
    DeleteFileW(path.c_str());
  }
}

namespace {

// Mean squared luma difference between a 1280x720 picture and frame n of the
// 640x360 clip with every pixel doubled.
double DoubledError(const std::vector<BYTE>& out, const std::vector<uint8_t>& in) {
  double sum = 0;
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1280; ++x) {
      const double d = double(out[size_t(y) * 1280 + x]) - in[size_t(y / 2) * 640 + x / 2];
      sum += d * d;
    }
  return sum / (1280.0 * 720.0);
}

}  // namespace

TEST(WineGraph, SuperResolutionDoublesEveryFrameInOrder) {
  constexpr int kSrFrames = 6;
  kagraph::ComScope com;
  const std::wstring path = kagraph::PathBesideProgram(L"ka_filter_clip_superres.avi");
  const std::string narrow(path.begin(), path.end());
  ASSERT_TRUE(kamedia::WriteTestClip(narrow, Layout::kI420, 640, 360, kSrFrames, false));
  std::string config = ConfigText("yv12", 1280, 720, 25, 1);
  config.replace(config.find("bilinear"), strlen("bilinear"), "superresolution");
  HRESULT hr = S_OK;
  auto* filter = static_cast<CFilter*>(CFilter::CreateInstance(nullptr, &hr));
  filter->NonDelegatingAddRef();
  ASSERT_EQ(S_OK, filter->SetXMLConfig(config.c_str()));
  {
    kagraph::GrabberGraph graph;
    ASSERT_EQ(S_OK, graph.Build(path, {filter}, true));
    ASSERT_EQ(S_OK, graph.RunToCompletion());
    const auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(graph.grabbed_type().pbFormat);
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_YV12, graph.grabbed_type().subtype));
    EXPECT_EQ(1280, v->bmiHeader.biWidth);
    EXPECT_EQ(720, v->bmiHeader.biHeight);
    std::vector<kagraph::GrabbedSample> got = graph.TakeSamples();
    ASSERT_EQ(size_t(kSrFrames), got.size());
    std::vector<std::vector<uint8_t>> clip(kSrFrames);
    for (int n = 0; n < kSrFrames; ++n) kamedia::DrawTestPicture(Layout::kI420, 640, 360, n, false, clip[n]);
    for (int i = 0; i < kSrFrames; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(got[i].has_time);
      EXPECT_EQ(got[i].start, i * 400000LL);
      EXPECT_EQ(got[i].stop, (i + 1) * 400000LL);
      ASSERT_GE(got[i].data.size(), size_t(1280 * 720 * 3 / 2));
      // Each output shows its own frame: nearer to it than to its neighbours.
      const double own = DoubledError(got[i].data, clip[i]);
      EXPECT_LT(own, 100.0);  // above 28 dB
      if (i > 0) EXPECT_LT(own, DoubledError(got[i].data, clip[i - 1]));
      if (i + 1 < kSrFrames) EXPECT_LT(own, DoubledError(got[i].data, clip[i + 1]));
    }
  }
  filter->NonDelegatingRelease();
  DeleteFileW(path.c_str());
}
