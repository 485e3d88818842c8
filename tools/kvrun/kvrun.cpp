// The graph runner: processes an AVI file with the Loka Video Processor in a
// real DirectShow graph and writes what comes out.
//
//   kvrun --make-sample OUT.avi
//       writes the sample clip: 720x576 interlaced YUY2, 25 fps, moving content
//   kvrun --make-clip WIDTH HEIGHT YUY2|YV12 FRAMES OUT.avi
//       the same moving content in another size and format
//   kvrun [--module PATH] INPUT.avi CONFIG.xml OUTPUT(.y4m|.avi|-)
//       File Source -> AVI Splitter -> Loka Video Processor -> writer
//
// YUV output goes to YUV4MPEG2, RGB output to an uncompressed AVI; "-" counts
// the frames and writes nothing (for speed measurements: nothing then sits
// between the splitter and the filter). The rate is that of the stream, from
// its start to its end; taking the graph down afterwards is not counted.
#include <windows.h>
#include <dshow.h>
#include <dvdmedia.h>
#include <oleauto.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "KaVideoProc.h"
#include "graph/interlace_tagger.h"
#include "graph/grabber_graph.h"
#include "media/avi_writer.h"
#include "media/test_clip.h"
#include "media/test_picture.h"
#include "media/y4m_writer.h"

namespace {

constexpr int kSampleWidth = 720, kSampleHeight = 576, kSampleFrames = 100;

std::wstring Widen(const std::string& s) {
  std::wstring w(MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], int(w.size()));
  if (!w.empty()) w.pop_back();
  return w;
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = strlen(tail);
  return s.size() >= n && _stricmp(s.c_str() + s.size() - n, tail) == 0;
}

int MakeClip(const std::string& path, int width, int height, kamedia::Layout layout,
             const char* name, int frames) {
  if (!kamedia::WriteTestClip(path, layout, width, height, frames, /*interlaced=*/true)) {
    fprintf(stderr, "kvrun: cannot write %s\n", path.c_str());
    return 1;
  }
  printf("kvrun: clip %s: %dx%d interlaced %s, %d frames at 25 fps\n", path.c_str(), width, height,
         name, frames);
  return 0;
}

int MakeSample(const std::string& path) {
  return MakeClip(path, kSampleWidth, kSampleHeight, kamedia::Layout::kYUY2, "YUY2", kSampleFrames);
}

// The filter, from a module file (no registration needed) or, without one,
// from the registered class.
HRESULT CreateFilter(const std::string& module_path, IBaseFilter** filter) {
  if (module_path.empty())
    return CoCreateInstance(CLSID_KaVideoProc, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                            reinterpret_cast<void**>(filter));
  HMODULE module = LoadLibraryW(Widen(module_path).c_str());
  if (!module) return HRESULT_FROM_WIN32(GetLastError());
  using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  auto get = reinterpret_cast<GetClassObject>(GetProcAddress(module, "DllGetClassObject"));
  if (!get) return E_NOINTERFACE;
  IClassFactory* factory = nullptr;
  HRESULT hr = get(CLSID_KaVideoProc, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
  factory->Release();
  return hr;  // the module stays loaded for the life of the process
}

struct OutputPicture {
  int width = 0, height = 0;
  REFERENCE_TIME frame_time = 0;
  bool interlaced = false, top_first = true;
  int par_x = 1, par_y = 1;
  GUID subtype = GUID_NULL;
};

bool DescribeOutput(const AM_MEDIA_TYPE& mt, OutputPicture* out) {
  const BITMAPINFOHEADER* bih = nullptr;
  if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    const auto* vih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
    bih = &vih2->bmiHeader;
    out->frame_time = vih2->AvgTimePerFrame;
    out->interlaced = (vih2->dwInterlaceFlags & AMINTERLACE_IsInterlaced) != 0;
    out->top_first = (vih2->dwInterlaceFlags & AMINTERLACE_Field1First) != 0;
    if (vih2->dwPictAspectRatioX && vih2->dwPictAspectRatioY) {
      out->par_x = int(vih2->dwPictAspectRatioX) * abs(int(bih->biHeight));
      out->par_y = int(vih2->dwPictAspectRatioY) * int(bih->biWidth);
    }
  } else if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    bih = &vih->bmiHeader;
    out->frame_time = vih->AvgTimePerFrame;
  } else {
    return false;
  }
  out->width = bih->biWidth;
  out->height = abs(int(bih->biHeight));
  out->subtype = mt.subtype;
  return out->width > 0 && out->height > 0;
}

// What the filter said about a configuration it refused: its COM error
// object names the element or value at fault.
std::string RefusalReason() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return "";
  BSTR description = nullptr;
  std::string text;
  if (SUCCEEDED(info->GetDescription(&description)) && description) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, description, -1, nullptr, 0, nullptr, nullptr);
    if (n > 1) {
      text.resize(size_t(n));
      WideCharToMultiByte(CP_UTF8, 0, description, -1, &text[0], n, nullptr, nullptr);
      text.pop_back();
    }
    SysFreeString(description);
  }
  info->Release();
  return text;
}

struct Fraction {
  uint32_t num = 0, den = 0;
};

// The frame rate of the configuration the filter holds; 0:0 when it has none
// that a file can carry.
Fraction ConfiguredRate(IBaseFilter* filter) {
  Fraction rate;
  IKaVideoProc* settings = nullptr;
  if (FAILED(filter->QueryInterface(IID_IKaVideoProc, reinterpret_cast<void**>(&settings))))
    return rate;
  VideoProcSettings s = {};
  if (settings->GetSettings(&s) == S_OK && s.frameRateNum > 0 && s.frameRateDen > 0) {
    rate.num = uint32_t(s.frameRateNum);
    rate.den = uint32_t(s.frameRateDen);
  }
  settings->Release();
  return rate;
}

enum class Interlacing { kAsDelivered, kTopFirst, kBottomFirst };

// "N frames in, M frames out", or only the frames out when the graph has no
// input counter.
void PrintCounts(const kagraph::GrabberGraph& graph, bool without_input_counter, const char* end) {
  if (without_input_counter)
    printf("kvrun: %ld frames out%s", graph.output_samples(), end);
  else
    printf("kvrun: %ld frames in, %ld frames out%s", graph.input_samples(), graph.output_samples(), end);
}

// The processor time of the whole process so far (user and kernel), in seconds.
double ProcessSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto seconds = [](const FILETIME& t) {
    return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

int Process(const std::string& module_path, Interlacing interlacing, bool with_clock,
            const std::string& input, const std::string& config_path, const std::string& output) {
  std::ifstream in(config_path, std::ios::binary);
  if (!in) {
    fprintf(stderr, "kvrun: cannot read the configuration %s\n", config_path.c_str());
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();

  kagraph::ComScope com;
  IBaseFilter* filter = nullptr;
  // "--module none" runs the graph without the filter: the rate the source
  // and the splitter allow by themselves.
  const bool without_filter = module_path == "none";
  HRESULT hr = without_filter ? S_OK : CreateFilter(module_path, &filter);
  if (FAILED(hr)) {
    fprintf(stderr, "kvrun: cannot create the Loka Video Processor (0x%08lX)\n", hr);
    return 1;
  }
  IKaXMLFilterConfig* config = nullptr;
  hr = filter ? filter->QueryInterface(IID_IKaXMLFilterConfig, reinterpret_cast<void**>(&config)) : S_OK;
  if (SUCCEEDED(hr) && config) {
    hr = config->SetXMLConfig(text.str().c_str());
    config->Release();
  }
  if (FAILED(hr)) {
    const std::string why = RefusalReason();
    fprintf(stderr, "kvrun: the filter refused the configuration %s (0x%08lX)%s%s\n",
            config_path.c_str(), hr, why.empty() ? "" : ": ", why.c_str());
    filter->Release();
    return 1;
  }
  const Fraction rate = filter ? ConfiguredRate(filter) : Fraction();

  // The AVI splitter offers every stream as progressive; the tagger tells the
  // filter the truth about an interlaced clip.
  std::vector<IBaseFilter*> chain;
  if (filter) chain.push_back(filter);
  IBaseFilter* tagger = nullptr;
  if (interlacing != Interlacing::kAsDelivered) {
    auto* tag = new CInterlaceTagger(interlacing == Interlacing::kTopFirst, &hr);
    tag->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&tagger));
    chain.insert(chain.begin(), tagger);
  }

  int status = 0;
  {
    // Frames that are only counted are a speed measurement: nothing then
    // sits between the splitter and the filter, so the filter settles its
    // input buffers with the splitter as in a player's graph (a grabber in
    // between hides the allocator, and the filter then converts each frame
    // on the splitter's thread).
    const bool discard = output == "-";
    kagraph::GrabberGraph graph;
    if (with_clock) graph.KeepClock();
    hr = graph.Build(Widen(input), chain, /*count_input=*/!discard);
    OutputPicture pic;
    if (FAILED(hr) || !DescribeOutput(graph.grabbed_type(), &pic)) {
      fprintf(stderr, "kvrun: cannot build the graph for %s (0x%08lX)\n", input.c_str(), hr);
      if (tagger) tagger->Release();
      if (filter) filter->Release();
      return 1;
    }
    const bool yuv_out = pic.subtype == MEDIASUBTYPE_NV12 || pic.subtype == MEDIASUBTYPE_YV12;
    kamedia::Y4mWriter y4m;
    kamedia::AviWriter avi;
    bool opened = discard;
    // The configured rate: the media type's frame time is rounded to 100 ns
    // and would give 10000000:333666 for 30000:1001.
    uint32_t rate_num = rate.num, rate_den = rate.den;
    if (!rate_num || !rate_den) {
      rate_num = pic.frame_time > 0 ? 10000000u : 25u;
      rate_den = pic.frame_time > 0 ? uint32_t(pic.frame_time) : 1u;
    }
    kamedia::ReduceFraction(&rate_num, &rate_den);
    if (discard) {
    } else if (yuv_out) {
      kamedia::Y4mFormat f;
      f.width = pic.width;
      f.height = pic.height;
      f.rate_num = rate_num;
      f.rate_den = rate_den;
      f.aspect_num = uint32_t(pic.par_x);
      f.aspect_den = uint32_t(pic.par_y);
      f.interlace = pic.interlaced ? (pic.top_first ? 't' : 'b') : 'p';
      opened = EndsWith(output, ".y4m") && y4m.Open(output, f);
    } else {
      kamedia::AviVideoFormat f;
      f.width = pic.width;
      f.height = pic.height;
      f.bit_count = 32;
      f.rate = rate_num;
      f.scale = rate_den;
      opened = EndsWith(output, ".avi") && avi.Open(output, f, uint32_t(pic.width) * pic.height * 4);
    }
    if (!opened) {
      fprintf(stderr, "kvrun: cannot write %s (%s output needs a .%s file)\n", output.c_str(),
              yuv_out ? "YUV" : "RGB", yuv_out ? "y4m" : "avi");
      if (tagger) tagger->Release();
      if (filter) filter->Release();
      return 1;
    }
    const bool nv12 = pic.subtype == MEDIASUBTYPE_NV12;
    graph.SetSink([&](IMediaSample* s) {
      if (discard) return;
      BYTE* p = nullptr;
      if (FAILED(s->GetPointer(&p)) || !p) return;
      const size_t luma = size_t(pic.width) * pic.height;
      const int cw = (pic.width + 1) / 2;
      const size_t chroma = size_t(cw) * ((pic.height + 1) / 2);
      const long have = s->GetActualDataLength();
      if (yuv_out) {
        if (have < long(luma + 2 * chroma)) return;
        if (nv12) {
          y4m.WriteFrameNv12(p, pic.width, p + luma, 2 * cw);
        } else {  // YV12 keeps Cr before Cb
          const BYTE* cr = p + luma;
          const BYTE* cb = cr + chroma;
          y4m.WriteFrame(p, pic.width, cb, cr, cw);
        }
      } else if (have >= long(luma * 4)) {
        avi.WriteFrame(p, uint32_t(luma * 4));
      }
    });

    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    IMediaControl* mc = nullptr;
    IMediaEvent* me = nullptr;
    graph.graph()->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mc));
    graph.graph()->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&me));
    hr = mc ? mc->Run() : E_NOINTERFACE;
    long code = 0;
    LONG_PTR param = 0;
    // The time runs from the start to the end of the stream: the stop that
    // follows takes the graph down and is no part of processing the frames.
    t1 = t0;
    if (SUCCEEDED(hr)) {
      for (;;) {
        hr = kagraph::WaitForStreamEnd(me, 1000, &code, &param);
        QueryPerformanceCounter(&t1);
        PrintCounts(graph, discard, "\r");
        fflush(stdout);
        if (hr != E_ABORT) break;
      }
      mc->Stop();
    }
    if (mc) mc->Release();
    if (me) me->Release();
    const double seconds = double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart);
    const bool finished = y4m.Close() && avi.Close();
    printf("\n");
    if (code == EC_ERRORABORT) {
      fprintf(stderr, "kvrun: processing failed: the stream ended with error 0x%08lX\n",
              static_cast<unsigned long>(param));
      status = 1;
    } else if (FAILED(hr) || code != EC_COMPLETE || !finished) {
      fprintf(stderr, "kvrun: processing failed (0x%08lX, event %ld)\n", hr, code);
      status = 1;
    }
    const long out_frames = graph.output_samples();
    printf("kvrun: %s -> %s\n", input.c_str(), output.c_str());
    PrintCounts(graph, discard, "");
    printf(" (%dx%d%s), %.2f s, %.1f frames per second\n", pic.width, pic.height,
           pic.interlaced ? " interlaced" : "", seconds, seconds > 0 ? out_frames / seconds : 0.0);
  }
  if (tagger) tagger->Release();
  if (filter) filter->Release();
  // Everything the process spent, the filter's start and end included.
  printf("kvrun: %.3f s of processor time\n", ProcessSeconds());
  return status;
}

void Usage() {
  fprintf(stderr,
          "usage: kvrun --make-sample OUT.avi\n"
          "       kvrun --make-clip WIDTH HEIGHT YUY2|YV12 FRAMES OUT.avi\n"
          "       kvrun [--module KaVideoProc.ax|none] [--interlaced tff|bff] [--clock] INPUT.avi\n"
          "             CONFIG.xml OUTPUT.y4m|OUTPUT.avi|-\n"
          "  --module none: the graph without the filter (CONFIG.xml is read, not used)\n"
          "  --interlaced: the AVI holds interlaced frames (AVI cannot say so itself)\n"
          "  --clock: the graph runs with its clock, so frames come at their real rate\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string module_path;
  int i = 1;
  if (argc == 3 && strcmp(argv[1], "--make-sample") == 0) return MakeSample(argv[2]);
  if (argc == 7 && strcmp(argv[1], "--make-clip") == 0) {
    const bool yv12 = strcmp(argv[4], "YV12") == 0;
    if (!yv12 && strcmp(argv[4], "YUY2") != 0) {
      Usage();
      return 2;
    }
    return MakeClip(argv[6], atoi(argv[2]), atoi(argv[3]),
                    yv12 ? kamedia::Layout::kYV12 : kamedia::Layout::kYUY2, argv[4], atoi(argv[5]));
  }
  Interlacing interlacing = Interlacing::kAsDelivered;
  bool with_clock = false;
  for (; i + 1 < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
    if (strcmp(argv[i], "--clock") == 0) {
      with_clock = true;
      --i;  // no value
    } else if (strcmp(argv[i], "--module") == 0) {
      module_path = argv[i + 1];
    } else if (strcmp(argv[i], "--interlaced") == 0 && strcmp(argv[i + 1], "tff") == 0) {
      interlacing = Interlacing::kTopFirst;
    } else if (strcmp(argv[i], "--interlaced") == 0 && strcmp(argv[i + 1], "bff") == 0) {
      interlacing = Interlacing::kBottomFirst;
    } else {
      Usage();
      return 2;
    }
  }
  if (argc - i != 3) {
    Usage();
    return 2;
  }
  return Process(module_path, interlacing, with_clock, argv[i], argv[i + 1], argv[i + 2]);
}
