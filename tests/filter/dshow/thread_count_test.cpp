// How many threads the filter costs a host, in Wine's real graph (File
// Source -> AVI Splitter -> filter -> Sample Grabber -> Null Renderer): one
// instance starts at most one thread per processor beside a thread per
// stage of its chain, whatever the job; and eight instances of 1920x1080
// jobs run at once in one 32-bit process, every frame of each coming out.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "filter_rig.h"
#include "graph/com_scope.h"
#include "graph/grabber_graph.h"
#include "graph/interlace_tagger.h"
#include "media/test_clip.h"
#include "platform/sync/work_pool.h"

using namespace katest;
using kamedia::Layout;

namespace {

// The threads of this process now.
int32_t ProcessThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  int32_t count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

std::wstring WriteClip(const wchar_t* name, Layout layout, int w, int h, int frames, bool interlaced) {
  const std::wstring path = kagraph::PathBesideProgram(std::wstring(L"ka_threads_") + name + L".avi");
  const std::string narrow(path.begin(), path.end());
  return kamedia::WriteTestClip(narrow, layout, w, h, frames, interlaced) ? path : L"";
}

IBaseFilter* NewFilter(const std::string& config) {
  HRESULT hr = S_OK;
  auto* filter = static_cast<CFilter*>(CFilter::CreateInstance(nullptr, &hr));
  filter->NonDelegatingAddRef();
  EXPECT_EQ(S_OK, filter->SetXMLConfig(config.c_str()));
  return filter;
}

IBaseFilter* NewTagger() {
  HRESULT hr = S_OK;
  IBaseFilter* tagger = nullptr;
  (new CInterlaceTagger(true, &hr))->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&tagger));
  return tagger;
}

// The most threads the process had while frames reached the end of a graph
// of `chain` run on the clip.
int32_t PeakThreadsWhileStreaming(const std::wstring& clip, const std::vector<IBaseFilter*>& chain) {
  std::atomic<int32_t> peak{0};
  kagraph::GrabberGraph graph;
  graph.SetSink([&](IMediaSample*) {
    const int32_t now = ProcessThreads();
    if (now > peak.load()) peak.store(now);
  });
  EXPECT_EQ(S_OK, graph.Build(clip, chain));
  EXPECT_EQ(S_OK, graph.RunToCompletion());
  return peak.load();
}

struct Job {
  const char* name;
  std::string config;
  bool interlaced;
  int32_t stages;  // stage threads of the job's chain
};

// Every chain has eight stage threads beside the pool (the AI stage and its
// two conversions add three, rotation one); the frame-rate interpolator
// adds its renderers and their completion thread.
TEST(ThreadCount, OneInstanceStartsAtMostAThreadPerProcessorBesideItsStages) {
  kagraph::ComScope com;
  const std::wstring progressive = WriteClip(L"progressive", Layout::kYUY2, 722, 578, 8, false);
  const std::wstring interlaced = WriteClip(L"interlaced", Layout::kYUY2, 720, 576, 8, true);
  ASSERT_FALSE(progressive.empty());
  ASSERT_FALSE(interlaced.empty());
  const std::string deint = "<framestructure deinterlacemethod=\"motioncompensated\">progressive</framestructure>\n";
  const Job jobs[] = {
      {"scale", ConfigText("nv12", 1282, 722), false, 8},
      {"motioncompensated deinterlacing", ConfigText("nv12", 1280, 720, 50, 1, deint), true, 8},
      {"motioncompensated rate", WithConversionMethod(ConfigText("yv12", 1280, 720, 50, 1), "motioncompensated"),
       false, 8 + 5},
  };
  const int32_t processors = ka::ProcessorCount();
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.name);
    const std::wstring& clip = job.interlaced ? interlaced : progressive;
    std::vector<IBaseFilter*> bare;
    if (job.interlaced) bare.push_back(NewTagger());
    const int32_t without = PeakThreadsWhileStreaming(clip, bare);
    std::vector<IBaseFilter*> chain = bare;
    IBaseFilter* filter = NewFilter(job.config);
    chain.push_back(filter);
    const int32_t with = PeakThreadsWhileStreaming(clip, chain);
    ASSERT_GT(without, 0);
    const int32_t started = with - without;
    std::printf("%s: %d threads on %d processors\n", job.name, started, processors);
    EXPECT_GT(started, 0);
    EXPECT_LE(started, std::min(processors, ka::kWorkPoolMaxThreads) - 1 + job.stages)
        << started << " threads on " << processors << " processors";
    filter->Release();
    for (IBaseFilter* f : bare) f->Release();
  }
}

// Eight graphs of 1080p jobs streaming at once in this 32-bit process: up-
// scaling, down-scaling and "motioncompensated" deinterlacing.
TEST(ThreadCount, EightInstancesOf1080pJobsRunAtOnce) {
  kagraph::ComScope com;
  constexpr int kFrames = 12;
  const std::wstring sd = WriteClip(L"sd", Layout::kYUY2, 720, 576, kFrames, true);
  const std::wstring hd = WriteClip(L"hd", Layout::kYV12, 1920, 1080, kFrames, false);
  ASSERT_FALSE(sd.empty());
  ASSERT_FALSE(hd.empty());
  const std::string deint = "<framestructure deinterlacemethod=\"motioncompensated\">progressive</framestructure>\n";
  struct Instance {
    std::unique_ptr<kagraph::GrabberGraph> graph;
    IBaseFilter* filter = nullptr;
    IBaseFilter* tagger = nullptr;
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    long expected = kFrames;
  };
  std::vector<Instance> instances(8);
  for (size_t i = 0; i < instances.size(); ++i) {
    Instance& in = instances[i];
    SCOPED_TRACE(i);
    std::vector<IBaseFilter*> chain;
    const std::wstring* clip = &hd;
    switch (i % 3) {
      case 0:
        in.filter = NewFilter(ConfigText("nv12", 1920, 1080));
        clip = &sd;
        break;
      case 1:
        in.filter = NewFilter(ConfigText("nv12", 1280, 720));
        break;
      default:
        in.tagger = NewTagger();
        chain.push_back(in.tagger);
        in.filter = NewFilter(ConfigText("yv12", 1920, 1080, 50, 1, deint));
        in.expected = 2 * kFrames;
        clip = &sd;
        break;
    }
    chain.push_back(in.filter);
    in.graph.reset(new kagraph::GrabberGraph());
    in.graph->SetSink([](IMediaSample*) {});
    ASSERT_EQ(S_OK, in.graph->Build(*clip, chain));
    in.graph->graph()->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&in.control));
    in.graph->graph()->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&in.events));
    ASSERT_NE(in.control, nullptr);
    ASSERT_NE(in.events, nullptr);
  }
  for (Instance& in : instances) EXPECT_TRUE(SUCCEEDED(in.control->Run()));
  for (size_t i = 0; i < instances.size(); ++i) {
    Instance& in = instances[i];
    long code = 0;
    LONG_PTR param = 0;
    EXPECT_EQ(S_OK, kagraph::WaitForStreamEnd(in.events, 60000, &code, &param)) << i;
    EXPECT_EQ(EC_COMPLETE, code) << i << ": 0x" << std::hex << param;
    EXPECT_EQ(in.expected, in.graph->output_samples()) << i;
  }
  for (Instance& in : instances) {
    in.control->Stop();
    in.control->Release();
    in.events->Release();
    in.graph.reset();
    in.filter->Release();
    if (in.tagger) in.tagger->Release();
  }
}

}  // namespace
