// The filter in Wine's real graph: File Source -> AVI Splitter -> the filter
// -> Sample Grabber -> Null Renderer, on uncompressed clips written here in
// each format the splitter delivers. Frame counts, sizes, subtype, times and
// every byte are checked against the engine run directly on the same frames.
#include <gtest/gtest.h>

#include "engine/frc_interpolators.h"
#include "engine_direct.h"
#include "filter_rig.h"
#include "graph/com_scope.h"
#include "graph/grabber_graph.h"
#include "graph/interlace_tagger.h"
#include "media/test_clip.h"
#include "media/avi_writer.h"
#include "media/test_picture.h"
#include "woven_frames.h"

using namespace katest;
using kamedia::Layout;

namespace {

// With a width of 96, a row of each clip layout is already a multiple of 4 bytes, for example 288
// for RGB24 and 48 for an I420 chroma plane, so the clips need no row padding. Both sizes are
// even, as the halved chroma planes require.
constexpr int kW = 96, kH = 64, kFrames = 6;

struct Clip {
  const char* name;
  Layout layout;
};
const Clip kClips[] = {{"YUY2", Layout::kYUY2},   {"UYVY", Layout::kUYVY},
                       {"I420", Layout::kI420},   {"YV12", Layout::kYV12},
                       {"RGB24", Layout::kRGB24}, {"RGB32", Layout::kRGB32}};

// One configuration together with what the output type must then show. Width, height and subtype
// are the expected results; only config and fields steer the run.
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

// Has to draw the same picture n that WriteClip stores as frame n: the graph reads its input from
// the file, the direct engine run gets it from here.
std::vector<uint8_t> Frame(Layout layout, int n) {
  std::vector<uint8_t> f;
  kamedia::DrawTestPicture(layout, kW, kH, n, true, f);
  return f;
}

// Each test names its own file: ctest runs the tests of this program as
// separate processes at once, and two of them must never share a clip.
std::wstring WriteClip(const Clip& clip, const wchar_t* test = L"clip") {
  const std::wstring path = kagraph::PathBesideProgram(std::wstring(L"ka_filter_") + test + L"_" +
                                                       std::wstring(clip.name, clip.name + strlen(clip.name)) +
                                                       L".avi");
  const std::string narrow(path.begin(), path.end());
  return kamedia::WriteTestClip(narrow, clip.layout, kW, kH, kFrames, /*interlaced=*/true) ? path : L"";
}

// A progressive clip of the test picture beside the program, at `rate`
// frames per second; empty when it cannot be written.
std::wstring WriteProgressiveClip(const wchar_t* name, Layout layout, int width, int height,
                                  int frames, uint32_t rate = 25) {
  const std::wstring path = kagraph::PathBesideProgram(name);
  const std::string narrow(path.begin(), path.end());
  return kamedia::WriteTestClip(narrow, layout, width, height, frames, false, rate) ? path : L"";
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

namespace {

// Writes I420 frames, tightly packed, as an uncompressed AVI at 25 fps.
std::wstring WriteI420Clip(const wchar_t* name, const std::vector<katest::PlanarFrame>& frames) {
  const std::wstring path = kagraph::PathBesideProgram(name);
  kamedia::AviVideoFormat format;
  format.width = frames[0].width;
  format.height = frames[0].height;
  format.fourcc = kamedia::LayoutFourcc(Layout::kI420);
  format.bit_count = 12;
  kamedia::AviWriter avi;
  const std::string narrow(path.begin(), path.end());
  // One luma byte per pixel plus two quarter-size chroma planes: 96 x 64 x 3 / 2 = 9216 bytes.
  const uint32_t bytes = uint32_t(frames[0].width * frames[0].height * 3 / 2);
  if (!avi.Open(narrow, format, bytes)) return L"";
  for (const katest::PlanarFrame& f : frames) {
    std::vector<uint8_t> data;
    // The planes are stored in index order, 0 for luma, 1 for Cb and 2 for Cr, which is the order
    // I420 wants.
    for (const auto& plane : f.planes) data.insert(data.end(), plane.begin(), plane.end());
    if (!avi.WriteFrame(data.data(), uint32_t(data.size()))) return L"";
  }
  // Closing can fail as well, so the path is returned only once the file is complete.
  return avi.Close() ? path : L"";
}

// A grabbed YV12 sample of kW x kH: luma, then Cr, then Cb.
uint8_t ReadYv12(const void* sample, int p, int x, int y) {
  const BYTE* d = static_cast<const kagraph::GrabbedSample*>(sample)->data.data();
  const size_t luma = size_t(kW) * kH, chroma = luma / 4;
  if (p == 0) return d[size_t(y) * kW + x];
  return d[luma + (p == 2 ? 0 : chroma) + size_t(y) * (kW / 2) + x];
}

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

// Progressive frames 2n and 2n + 1 woven into interlaced frame n, played
// from a file and deinterlaced at double rate onto a 50p grid: every output
// is the original progressive frame of its moment.
TEST(WineGraph, DoubleRateDeinterlacingGivesBackTheOriginalFrames) {
  // 100 woven frames at 25 fps last 4 seconds and must give 200 frames at 50 fps, one for each
  // original.
  constexpr int kInterlaced = 100;
  kagraph::ComScope com;
  std::vector<katest::PlanarFrame> originals, woven;
  for (int n = 0; n < 2 * kInterlaced; ++n) originals.push_back(katest::MovingFrame(kW, kH, n));
  for (int n = 0; n < kInterlaced; ++n)
    woven.push_back(katest::Weave(originals[2 * n], originals[2 * n + 1]));
  const std::wstring path = WriteI420Clip(L"ka_filter_woven.avi", woven);
  ASSERT_FALSE(path.empty());

  HRESULT hr = S_OK;
  auto* filter = static_cast<CFilter*>(CFilter::CreateInstance(nullptr, &hr));
  filter->NonDelegatingAddRef();
  // The output rate has to be twice the clip's rate: only then does output k fall on the moment of
  // originals[k].
  ASSERT_EQ(S_OK, filter->SetXMLConfig(ConfigText("yv12", kW, kH, 50, 1,
                                                  "<framestructure deinterlacemethod="
                                                  "\"motionadaptive\">progressive"
                                                  "</framestructure>\n")
                                           .c_str()));
  IBaseFilter* tagger = nullptr;
  (new CInterlaceTagger(true, &hr))
      ->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&tagger));
  {
    kagraph::GrabberGraph graph;
    ASSERT_EQ(S_OK, graph.Build(path, {tagger, filter}, true));
    ASSERT_EQ(S_OK, graph.RunToCompletion());
    EXPECT_EQ(kInterlaced, graph.input_samples());
    const std::vector<kagraph::GrabbedSample> got = graph.TakeSamples();
    // A wrong count does not stop the test; the loop is bounded by both lists and still compares
    // the frames that did arrive.
    EXPECT_EQ(size_t(2 * kInterlaced), got.size());
    for (size_t k = 0; k < got.size() && k < originals.size(); ++k) {
      // ReadYv12 indexes the sample without a bounds check, so the length is asserted first.
      ASSERT_EQ(size_t(kW * kH * 3 / 2), got[k].data.size());
      // 200000 units are 20 ms, one frame at 50 fps; output 3 must start at 600000 exactly.
      EXPECT_EQ(REFERENCE_TIME(k) * 200000, got[k].start);
      // An empty string means a match. Any other text is printed by the assertion, which stops at
      // the first frame that differs.
      ASSERT_EQ("", katest::CheckAgainstOriginal(originals[k], int(k), &got[k], ReadYv12, 3));
    }
  }
  tagger->Release();
  filter->NonDelegatingRelease();
  DeleteFileW(path.c_str());
}

// A failure inside the engine while the graph runs ends the stream with
// EC_ERRORABORT carrying an HRESULT, not with EC_COMPLETE and no frames.
TEST(WineGraph, EngineFailureEndsTheStreamWithAnError) {
  struct Case {
    const char* name;
    const char* method;  // frame-rate conversion
    bool noMemory;       // the interpolator cannot get its memory
    long end;
    HRESULT carried;
  } cases[] = {
      {"interpolator without memory", "motioncompensated", true, EC_ERRORABORT, E_OUTOFMEMORY},
      {"interpolated", "motioncompensated", false, EC_COMPLETE, S_OK},
      {"repeats", "nearestneighbour", false, EC_COMPLETE, S_OK},
  };
  FrcInterpolators noMemory = Frc_Interpolators();
  noMemory.tweenerCreate = [](int32_t, int32_t, int32_t, uint32_t, int32_t, const TweenerCallbacks*,
                              const TweenerAccelHooks*) -> TweenerContext* { return nullptr; };
  kagraph::ComScope com;
  const std::wstring path = kagraph::PathBesideProgram(L"ka_filter_small.avi");
  const std::string narrow(path.begin(), path.end());
  ASSERT_TRUE(kamedia::WriteTestClip(narrow, Layout::kYUY2, 64, 48, kFrames, false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frc_SetInterpolators(c.noMemory ? &noMemory : nullptr);
    const std::string config =
        std::string("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<configuration>\n"
                    "<colorspace>yv12</colorspace>\n<resolution width=\"64\" height=\"48\" />\n"
                    "<framerate num=\"50\" denom=\"1\" conversionmethod=\"") +
        c.method + "\" />\n</configuration>\n";
    HRESULT hr = S_OK;
    auto* filter = static_cast<CFilter*>(CFilter::CreateInstance(nullptr, &hr));
    filter->NonDelegatingAddRef();
    ASSERT_EQ(S_OK, filter->SetXMLConfig(config.c_str()));
    {
      kagraph::GrabberGraph graph;
      ASSERT_EQ(S_OK, graph.Build(path, {filter}, true));
      EXPECT_EQ(c.end == EC_COMPLETE ? S_OK : E_FAIL, graph.RunToCompletion());
      EXPECT_EQ(c.end, graph.end_code());
      if (c.end == EC_ERRORABORT) EXPECT_EQ(c.carried, HRESULT(graph.end_param()));
      if (c.end == EC_COMPLETE) EXPECT_EQ(2 * kFrames, graph.output_samples());
    }
    filter->NonDelegatingRelease();
    Frc_SetInterpolators(nullptr);
  }
  DeleteFileW(path.c_str());
}

// An odd output size: the type, the sample length and the bytes written
// agree, and the column and line beyond the even picture repeat its edge.
TEST(WineGraph, OddOutputSizesAreWrittenWhole) {
  constexpr int W = 721, H = 577, CW = (W + 1) / 2, CH = (H + 1) / 2;
  struct Case {
    const char* colorspace;
    GUID subtype;
    DWORD bytes;
  } cases[] = {
      {"yv12", MEDIASUBTYPE_YV12, W * H + 2 * CW * CH},
      {"nv12", MEDIASUBTYPE_NV12, W * H + 2 * CW * CH},
      {"rgb32", MEDIASUBTYPE_RGB32, W * H * 4},
  };
  kagraph::ComScope com;
  const std::wstring path = WriteClip(kClips[0], L"odd_sizes");
  ASSERT_FALSE(path.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colorspace);
    HRESULT hr = S_OK;
    auto* filter = static_cast<CFilter*>(CFilter::CreateInstance(nullptr, &hr));
    filter->NonDelegatingAddRef();
    ASSERT_EQ(S_OK, filter->SetXMLConfig(ConfigText(c.colorspace, W, H).c_str()));
    {
      kagraph::GrabberGraph graph;
      ASSERT_EQ(S_OK, graph.Build(path, {filter}, true));
      ASSERT_EQ(S_OK, graph.RunToCompletion());
      const AM_MEDIA_TYPE& type = graph.grabbed_type();
      EXPECT_TRUE(IsEqualGUID(c.subtype, type.subtype));
      const auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
      EXPECT_EQ(W, v->bmiHeader.biWidth);
      EXPECT_EQ(H, v->bmiHeader.biHeight);
      EXPECT_EQ(c.bytes, v->bmiHeader.biSizeImage);
      EXPECT_EQ(c.bytes, type.lSampleSize);
      const std::vector<kagraph::GrabbedSample> got = graph.TakeSamples();
      ASSERT_EQ(size_t(kFrames), got.size());
      for (const kagraph::GrabbedSample& sample : got) {
        ASSERT_EQ(size_t(c.bytes), sample.data.size());
        const BYTE* d = sample.data.data();
        // Plane (base, pitch, unit bytes, columns, lines), top-down.
        struct Plane {
          const BYTE* base;
          ptrdiff_t pitch;
          int unit, width, height;
        };
        std::vector<Plane> planes;
        if (c.subtype == MEDIASUBTYPE_RGB32) {
          // Opaque everywhere: the fourth byte of every pixel is 255.
          for (size_t i = 3; i < sample.data.size(); i += 4) ASSERT_EQ(255, d[i]) << i / 4;
          planes.push_back({d + size_t(W) * 4 * (H - 1), -ptrdiff_t(W) * 4, 4, W, H});
        } else {
          planes.push_back({d, W, 1, W, H});
          if (c.subtype == MEDIASUBTYPE_NV12) {
            planes.push_back({d + W * H, 2 * CW, 2, CW, CH});
          } else {
            planes.push_back({d + W * H, CW, 1, CW, CH});
            planes.push_back({d + W * H + CW * CH, CW, 1, CW, CH});
          }
        }
        for (const Plane& p : planes) {
          auto at = [&](int x, int y) { return p.base + p.pitch * y + ptrdiff_t(p.unit) * x; };
          for (int y = 0; y < p.height; ++y)
            ASSERT_EQ(0, memcmp(at(p.width - 1, y), at(p.width - 2, y), p.unit)) << "line " << y;
          ASSERT_EQ(0, memcmp(at(0, p.height - 1), at(0, p.height - 2), size_t(p.unit) * p.width));
        }
      }
    }
    filter->NonDelegatingRelease();
  }
  DeleteFileW(path.c_str());
}

namespace {

// Largest difference between the planes of a grabbed YV12 picture of w x h
// and frame n of the test picture drawn as YV12: luma first, then chroma;
// over pixel pairs and pairs of lines, as the engine's 4:2:0 work goes (an
// odd last column or line is given from its neighbour).
std::pair<int, int> Yv12Differences(const std::vector<BYTE>& got, int w, int h, int n) {
  std::vector<uint8_t> want;
  kamedia::DrawTestPicture(Layout::kYV12, w, h, n, false, want);
  std::pair<int, int> worst(256, 256);
  if (got.size() != want.size()) return worst;
  worst = {0, 0};
  auto plane = [&](size_t start, int cols, int rows, int pitch, int* bound) {
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) {
        const size_t i = start + size_t(y) * pitch + x;
        *bound = std::max(*bound, std::abs(int(got[i]) - int(want[i])));
      }
  };
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  plane(0, w & ~1, h & ~1, w, &worst.first);
  plane(size_t(w) * h, w / 2, h / 2, cw, &worst.second);
  plane(size_t(w) * h + size_t(cw) * ch, w / 2, h / 2, cw, &worst.second);
  return worst;
}

}  // namespace

// I420 and YV12 clips whose rows GStreamer pads (a width not a multiple of 8,
// an odd height), stored in the layout in which Wine's splitter delivers
// them: every plane's rows padded to 4 bytes, the luma plane an even number
// of rows long, while the media type gives the plain size. Each output frame
// is the original picture, luma and chroma. (Wine's splitter cannot pass
// tight frames of these sizes: GStreamer refuses the short buffer and the
// splitter sends samples it never filled.)
TEST(WineGraph, PlanarInputWithPaddedRowsIsReadAsPadded) {
  constexpr int kClipFrames = 3;
  struct Case {
    const char* name;
    Layout layout;
    int width, height;
  } cases[] = {{"I420 318x64", Layout::kI420, 318, 64},  {"YV12 322x64", Layout::kYV12, 322, 64},
               {"I420 636x356", Layout::kI420, 636, 356}, {"I420 100x58", Layout::kI420, 100, 58},
               {"I420 98x63", Layout::kI420, 98, 63},    {"YV12 101x45", Layout::kYV12, 101, 45}};
  kagraph::ComScope com;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = c.width, h = c.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    const int lumaPitch = (w + 3) & ~3, chromaPitch = (cw + 3) & ~3, lumaRows = h + (h & 1);
    const std::wstring path = kagraph::PathBesideProgram(L"ka_filter_padded.avi");
    const std::string narrow(path.begin(), path.end());
    {
      kamedia::AviVideoFormat format;
      format.width = w;
      format.height = h;
      format.fourcc = kamedia::LayoutFourcc(c.layout);
      format.bit_count = 12;
      const size_t chromaStart = size_t(lumaPitch) * lumaRows;
      const size_t bytes = chromaStart + 2 * size_t(chromaPitch) * ch;
      kamedia::AviWriter avi;
      ASSERT_TRUE(avi.Open(narrow, format, uint32_t(bytes)));
      for (int n = 0; n < kClipFrames; ++n) {
        std::vector<uint8_t> tight, padded(bytes, 0);
        kamedia::DrawTestPicture(c.layout, w, h, n, false, tight);
        for (int y = 0; y < h; ++y)
          memcpy(&padded[size_t(y) * lumaPitch], &tight[size_t(y) * w], w);
        for (int p = 0; p < 2; ++p)
          for (int y = 0; y < ch; ++y)
            memcpy(&padded[chromaStart + (size_t(p) * ch + y) * chromaPitch],
                   &tight[size_t(w) * h + (size_t(p) * ch + y) * cw], cw);
        ASSERT_TRUE(avi.WriteFrame(padded.data(), uint32_t(padded.size())));
      }
      ASSERT_TRUE(avi.Close());
    }
    HRESULT hr = S_OK;
    auto* filter = static_cast<CFilter*>(CFilter::CreateInstance(nullptr, &hr));
    filter->NonDelegatingAddRef();
    ASSERT_EQ(S_OK, filter->SetXMLConfig(ConfigText("yv12", w, h).c_str()));
    {
      kagraph::GrabberGraph graph;
      ASSERT_EQ(S_OK, graph.Build(path, {filter}, true));
      ASSERT_EQ(S_OK, graph.RunToCompletion());
      const std::vector<kagraph::GrabbedSample> got = graph.TakeSamples();
      ASSERT_EQ(size_t(kClipFrames), got.size());
      for (int n = 0; n < kClipFrames; ++n) {
        EXPECT_EQ(std::make_pair(0, 0), Yv12Differences(got[n].data, w, h, n)) << "frame " << n;
      }
    }
    filter->NonDelegatingRelease();
    DeleteFileW(path.c_str());
  }
}

TEST(WineGraph, SuperResolutionDoublesEveryFrameInOrder) {
  constexpr int kSrFrames = 6;
  kagraph::ComScope com;
  const std::wstring path = WriteProgressiveClip(L"ka_filter_clip_superres.avi", Layout::kI420, 640, 360, kSrFrames);
  ASSERT_FALSE(path.empty());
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

// A filter nobody configured takes the input's size and rate: every frame
// comes out at its own time showing the input's picture: exactly where the
// input is 4:2:0; from 4:2:2 the luma exactly and the chroma, averaged over
// two lines, within 1 of the picture drawn at 4:2:0.
TEST(WineGraph, UnconfiguredFilterGivesEveryFrameOfTheInput) {
  constexpr int kClipFrames = 5;
  constexpr REFERENCE_TIME kTenth = 1000000;  // 10 frames per second
  const struct {
    const char* name;
    Layout layout;
    int width, height, chromaError;
  } cases[] = {{"I420 104x60", Layout::kI420, 104, 60, 0},
               {"YUY2 322x242", Layout::kYUY2, 322, 242, 1}};
  kagraph::ComScope com;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = WriteProgressiveClip(L"ka_filter_unconfigured.avi", c.layout, c.width, c.height, kClipFrames, 10);
    ASSERT_FALSE(path.empty());
    HRESULT hr = S_OK;
    auto* filter = static_cast<CFilter*>(CFilter::CreateInstance(nullptr, &hr));
    filter->NonDelegatingAddRef();
    {
      kagraph::GrabberGraph graph;
      ASSERT_EQ(S_OK, graph.Build(path, {filter}));
      ASSERT_EQ(S_OK, graph.RunToCompletion(5000));
      const AM_MEDIA_TYPE& type = graph.grabbed_type();
      EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_YV12, type.subtype));
      const auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
      EXPECT_EQ(c.width, v->bmiHeader.biWidth);
      EXPECT_EQ(c.height, v->bmiHeader.biHeight);
      EXPECT_EQ(kTenth, v->AvgTimePerFrame);
      const std::vector<kagraph::GrabbedSample> got = graph.TakeSamples();
      ASSERT_EQ(size_t(kClipFrames), got.size());
      for (int n = 0; n < kClipFrames; ++n) {
        EXPECT_EQ(n * kTenth, got[n].start) << n;
        const std::pair<int, int> error = Yv12Differences(got[n].data, c.width, c.height, n);
        EXPECT_EQ(0, error.first) << "frame " << n;
        EXPECT_LE(error.second, c.chromaError) << "frame " << n;
      }
    }
    filter->NonDelegatingRelease();
    DeleteFileW(path.c_str());
  }
}

// Whatever makes the start of streaming fail reaches the host at once as an
// error (a failed Run, or EC_ERRORABORT carrying the reason), never as a
// graph that waits for pictures that will not come.
TEST(WineGraph, StartFailureReachesTheHostAtOnce) {
  constexpr int W = 320, H = 240;
  const struct {
    const char* name;
    const char* crop;  // set once the input is connected; null: not configured
    CFilter::EngineMaker maker;
    HRESULT reason;
  } cases[] = {
      {"crop leaving 29 columns, set after the input connected",
       "<crop left=\"0\" top=\"0\" right=\"291\" bottom=\"0\" />\n", nullptr,
       VFW_E_TYPE_NOT_ACCEPTED},
      {"no memory for the engine", nullptr,
       +[](const EngineCallbacks*, const EngineOptions*) -> KvprocEngine* { return nullptr; },
       E_OUTOFMEMORY},
  };
  kagraph::ComScope com;
  const std::wstring path = WriteProgressiveClip(L"ka_filter_start_failure.avi", Layout::kYUY2, W, H, kFrames);
  ASSERT_FALSE(path.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HRESULT hr = S_OK;
    auto* filter = static_cast<CFilter*>(CFilter::CreateInstance(nullptr, &hr));
    filter->NonDelegatingAddRef();
    CFilter::SetEngineMakerForTesting(c.maker);
    {
      kagraph::GrabberGraph graph;
      ASSERT_EQ(S_OK, graph.Build(path, {filter}, false, [&] {
        return c.crop ? filter->SetXMLConfig(ConfigText("yv12", W, H, 25, 1, c.crop).c_str()) : S_OK;
      }));
      hr = graph.RunToCompletion(1000);
      if (hr == E_FAIL) {
        EXPECT_EQ(EC_ERRORABORT, graph.end_code());
        EXPECT_EQ(c.reason, HRESULT(graph.end_param()));
      } else {
        EXPECT_EQ(c.reason, hr);
      }
      EXPECT_EQ(0, graph.output_samples());
    }
    CFilter::SetEngineMakerForTesting(nullptr);
    filter->NonDelegatingRelease();
  }
  DeleteFileW(path.c_str());
}

// A sample cut short on its way to the filter is dropped, as a damaged
// frame: the stream goes on and completes, the gap it leaves filled with the
// frame before it.
TEST(WineGraph, SampleShorterThanItsPictureIsDropped) {
  constexpr int kCut = 2;
  kagraph::ComScope com;
  const std::wstring path = WriteProgressiveClip(L"ka_filter_cut_sample.avi", Layout::kI420, kW, kH, kFrames);
  ASSERT_FALSE(path.empty());
  HRESULT hr = S_OK;
  auto* filter = static_cast<CFilter*>(CFilter::CreateInstance(nullptr, &hr));
  filter->NonDelegatingAddRef();
  ASSERT_EQ(S_OK, filter->SetXMLConfig(ConfigText("yv12", kW, kH).c_str()));
  {
    kagraph::GrabberGraph graph;
    int seen = 0;
    graph.SetInputSink([&](IMediaSample* sample) {
      if (seen++ == kCut) sample->SetActualDataLength(sample->GetActualDataLength() / 2);
    });
    ASSERT_EQ(S_OK, graph.Build(path, {filter}, true));
    ASSERT_EQ(S_OK, graph.RunToCompletion(5000));
    const std::vector<kagraph::GrabbedSample> got = graph.TakeSamples();
    ASSERT_EQ(size_t(kFrames), got.size());
    for (int n = 0; n < kFrames; ++n) {
      EXPECT_EQ(n * 400000LL, got[n].start);
      const int shown = n == kCut ? kCut - 1 : n;
      EXPECT_EQ(std::make_pair(0, 0), Yv12Differences(got[n].data, kW, kH, shown)) << "frame " << n;
    }
  }
  filter->NonDelegatingRelease();
  DeleteFileW(path.c_str());
}
