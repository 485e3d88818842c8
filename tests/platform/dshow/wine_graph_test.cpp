// The layer inside Wine's own filter graph: File Source -> AVI Splitter ->
// our pass-through -> Sample Grabber -> Null Renderer, on a clip written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <qedit.h>

#include <mutex>
#include <string>

#include "graph/grabber_graph.h"
#include "media/avi_writer.h"
#include "media/test_picture.h"
#include "test_filters.h"

namespace {

const GUID kSampleGrabber = {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
const GUID kNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
constexpr int kFrames = 10;
// In units of 100 ns: 10,000,000 / 25 frames a second = 400,000, or 40 ms. It has to agree with
// the rate written into the clip.
constexpr REFERENCE_TIME kFrameTime = 400000;

// Records the times of every sample that reaches the grabber.
struct Grab : ISampleGrabberCB {
  // No reference is counted here, as the object is a member of the fixture and lives as long as it
  // does.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ISampleGrabberCB)) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts: no caller may ever delete this object. The graph must therefore be gone before
  // the fixture is, which TearDown sees to.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Called on a streaming thread while the test thread may read or clear the lists, hence the
  // lock. The values are copied out, so the sample is not needed after the call.
  STDMETHODIMP SampleCB(double, IMediaSample* s) override {
    REFERENCE_TIME a = -1, b = -1;
    s->GetTime(&a, &b);
    BYTE* p = nullptr;
    s->GetPointer(&p);
    std::lock_guard<std::mutex> l(m);
    times.emplace_back(a, b);
    // Frames start with bytes 0 to 9, so 0xff cannot be taken for one of them.
    firstBytes.push_back(p ? p[0] : 0xff);
    return S_OK;
  }
  STDMETHODIMP BufferCB(double, BYTE*, long) override { return S_OK; }
  void Clear() {
    std::lock_guard<std::mutex> l(m);
    times.clear();
    firstBytes.clear();
  }
  // Guards both vectors, which grow together so that one index describes one sample.
  std::mutex m;
  std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> times;
  std::vector<int> firstBytes;
};

template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

class WineGraph : public ::testing::Test {
 protected:
  // Writes the clip once for all tests of the suite. The process id in its name keeps runs in
  // parallel from overwriting each other's file.
  static void SetUpTestSuite() {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    path = std::string(dir) + "ka_dshow_clip_" + std::to_string(GetCurrentProcessId()) + ".avi";
    // Frame i is filled with byte i, so every frame's data can be told apart.
    kamedia::AviVideoFormat format;
    format.width = 32;
    format.height = 16;
    format.fourcc = kamedia::LayoutFourcc(kamedia::Layout::kYUY2);
    format.bit_count = 16;
    format.rate = 25;
    kamedia::AviWriter writer;
    // 32 * 16 pixels at 2 bytes each are 1024 bytes, the size of every frame written below.
    ASSERT_TRUE(writer.Open(path, format, 32 * 16 * 2));
    std::vector<uint8_t> frame(32 * 16 * 2);
    for (int i = 0; i < kFrames; ++i) {
      std::fill(frame.begin(), frame.end(), uint8_t(i));
      ASSERT_TRUE(writer.WriteFrame(frame.data(), uint32_t(frame.size())));
    }
    ASSERT_TRUE(writer.Close());
  }
  static void TearDownTestSuite() { DeleteFileA(path.c_str()); }

  void SetUp() override {
    CoInitialize(nullptr);
    // Read before our filter is made; TearDown expects the same number again.
    baseline = CBaseObject::ObjectsActive();
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
    ASSERT_EQ(S_OK, Create(CLSID_AsyncReader, &source));
    ASSERT_EQ(S_OK, Create(CLSID_AviSplitter, &splitter));
    ASSERT_EQ(S_OK, Create(kSampleGrabber, &grabber));
    ASSERT_EQ(S_OK, Create(kNullRenderer, &renderer));
    xf = new CPassThrough;
    xf->AddRef();
    IFileSourceFilter* fs = nullptr;
    ASSERT_EQ(S_OK, source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fs)));
    std::wstring wpath(path.begin(), path.end());
    ASSERT_EQ(S_OK, graph->AddFilter(source, L"source"));
    // The source has an output pin to offer once a file is loaded, so this has to come before the
    // links.
    ASSERT_EQ(S_OK, fs->Load(wpath.c_str(), nullptr));
    fs->Release();
    ASSERT_EQ(S_OK, graph->AddFilter(splitter, L"splitter"));
    ASSERT_EQ(S_OK, graph->AddFilter(static_cast<IBaseFilter*>(xf), L"pass-through"));
    ASSERT_EQ(S_OK, graph->AddFilter(grabber, L"grabber"));
    ASSERT_EQ(S_OK, graph->AddFilter(renderer, L"renderer"));
    ISampleGrabber* sg = nullptr;
    ASSERT_EQ(S_OK, grabber->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&sg)));
    // Method 0 selects SampleCB, which gets the sample with its times; BufferCB would get bytes
    // alone.
    ASSERT_EQ(S_OK, sg->SetCallback(&grab, 0));
    sg->Release();

    // The links go downstream in order: the splitter learns its streams from its input, and our
    // filter's output refuses to connect before its input has a type.
    ASSERT_EQ(S_OK, Link(source, splitter));
    ASSERT_EQ(S_OK, Link(splitter, xf));
    ASSERT_EQ(S_OK, Link(xf, grabber));
    ASSERT_EQ(S_OK, Link(grabber, renderer));

    IMediaFilter* mf = nullptr;
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf)));
    ASSERT_EQ(S_OK, mf->SetSyncSource(nullptr));  // full speed
    mf->Release();
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)));
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events)));
  }

  void TearDown() override {
    // This also runs after a failed assertion in SetUp, so any pointer may still be null.
    // Streaming has to end before the filters are let go.
    if (control) control->Stop();
    SafeRelease(control);
    SafeRelease(events);
    SafeRelease(source);
    SafeRelease(splitter);
    SafeRelease(grabber);
    SafeRelease(renderer);
    // The graph disconnects and releases every filter, ours included.
    SafeRelease(graph);
    if (xf) {
      // With the graph gone, the test's own reference must be the last one.
      EXPECT_EQ(0u, xf->Release());
    }
    EXPECT_EQ(baseline, CBaseObject::ObjectsActive());
    CoUninitialize();
  }

  HRESULT Create(REFCLSID clsid, IBaseFilter** f) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                            reinterpret_cast<void**>(f));
  }
  // ConnectDirect puts no other filter in between, so the chain is exactly the one listed. A
  // missing pin gives E_FAIL, and the pins' references are dropped either way.
  HRESULT Link(IBaseFilter* from, IBaseFilter* to) {
    IPin* out = kagraph::FindPin(from, PINDIR_OUTPUT);
    IPin* in = kagraph::FindPin(to, PINDIR_INPUT);
    HRESULT hr = (out && in) ? graph->ConnectDirect(out, in, nullptr) : E_FAIL;
    SafeRelease(out);
    SafeRelease(in);
    return hr;
  }
  // Returns the graph's completion code. EXPECT is used because ASSERT needs a function that
  // returns void.
  long RunToCompletion() {
    // Run may report S_FALSE while the change of state is still under way, which counts as
    // success.
    EXPECT_TRUE(SUCCEEDED(control->Run()));
    long code = 0;
    EXPECT_EQ(S_OK, events->WaitForCompletion(10000, &code));
    return code;
  }
  // Call it once the stream has completed. Frame 3, for example, must run from 1,200,000 to
  // 1,600,000 and begin with byte 3. The size is asserted first, to keep the indices below in
  // range.
  void ExpectEveryFrame() {
    std::lock_guard<std::mutex> l(grab.m);
    ASSERT_EQ(static_cast<size_t>(kFrames), grab.times.size());
    for (int i = 0; i < kFrames; ++i) {
      EXPECT_EQ(i * kFrameTime, grab.times[i].first) << i;
      EXPECT_EQ((i + 1) * kFrameTime, grab.times[i].second) << i;
      EXPECT_EQ(i, grab.firstBytes[i]) << i;  // the pass-through copied the data
    }
  }

  static std::string path;
  LONG baseline = 0;
  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  IMediaEvent* events = nullptr;
  IBaseFilter *source = nullptr, *splitter = nullptr, *grabber = nullptr, *renderer = nullptr;
  CPassThrough* xf = nullptr;
  Grab grab;
};
std::string WineGraph::path;

}  // namespace

TEST_F(WineGraph, RunsToCompletionWithEveryFrameAndItsTimes) {
  EXPECT_EQ(EC_COMPLETE, RunToCompletion());
  ExpectEveryFrame();
  // Reaching the end of the stream does not stop the filter; StopStreaming comes with the Stop
  // below.
  EXPECT_EQ(1, xf->starts.load());
  ASSERT_EQ(S_OK, control->Stop());
  EXPECT_EQ(1, xf->stops.load());
}

TEST_F(WineGraph, PauseRunStopAndRunAgain) {
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  OAFilterState st;
  // Pause can return before the first sample has reached the renderer; this waits up to 5 seconds
  // for it.
  ASSERT_EQ(S_OK, control->GetState(5000, &st));
  EXPECT_EQ(State_Paused, st);
  EXPECT_EQ(EC_COMPLETE, RunToCompletion());
  // Going from paused to running carries on with the same stream, so frames sent during the pause
  // are not repeated and the total is still ten.
  ExpectEveryFrame();
  ASSERT_EQ(S_OK, control->Stop());
  EXPECT_EQ(1, xf->stops.load());
  grab.Clear();
  EXPECT_EQ(EC_COMPLETE, RunToCompletion());
  // A full stop ends the streaming session, so the second run needs a second StartStreaming.
  EXPECT_EQ(2, xf->starts.load());
  ASSERT_EQ(S_OK, control->Stop());
  EXPECT_EQ(2, xf->stops.load());
}

namespace {
// A plain function, as the hook is a function pointer with a void* context and cannot hold a
// capturing lambda.
void ClearGrab(void* g) { static_cast<Grab*>(g)->Clear(); }
}  // namespace

TEST_F(WineGraph, FlushThenContinue) {
  // Our end of flush forgets what arrived before it.
  xf->onEndFlush = ClearGrab;
  // Set before Pause, ahead of any flush. The filter calls the hook before it passes the end of
  // flush on, so the lists are emptied before new samples can arrive.
  xf->flushContext = &grab;
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  OAFilterState st;
  ASSERT_EQ(S_OK, control->GetState(5000, &st));
  // A seek on the splitter's output flushes everything downstream of it.
  IPin* out = kagraph::FindPin(splitter, PINDIR_OUTPUT, /*free_only=*/false);
  // The splitter's output is already linked to our filter, so the search must not be limited to
  // free pins.
  ASSERT_NE(nullptr, out);
  IMediaSeeking* seek = nullptr;
  ASSERT_EQ(S_OK, out->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seek)));
  LONGLONG zero = 0;
  EXPECT_EQ(S_OK, seek->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr,
                                     AM_SEEKING_NoPositioning));
  seek->Release();
  out->Release();
  EXPECT_GE(xf->beginFlushes.load(), 1);
  // Each begin needs its end, or the filter would go on refusing samples.
  EXPECT_EQ(xf->beginFlushes.load(), xf->endFlushes.load());
  EXPECT_EQ(EC_COMPLETE, RunToCompletion());
  // What reached the grabber during the pause was forgotten in the flush, and play restarts at
  // frame 0, so exactly ten frames are left.
  ExpectEveryFrame();
}

// The graph seeks through the filter: its renderer asks our output pin, which
// passes every call to the splitter upstream.
TEST_F(WineGraph, SeeksThroughTheFilter) {
  IMediaSeeking* graphSeek = nullptr;
  ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&graphSeek)));
  LONGLONG duration = 0;
  EXPECT_EQ(S_OK, graphSeek->GetDuration(&duration));
  // 10 * 400,000 = 4,000,000 units, or 0.4 seconds.
  EXPECT_EQ(kFrames * kFrameTime, duration);
  DWORD caps = 0;
  EXPECT_EQ(S_OK, graphSeek->GetCapabilities(&caps));
  const DWORD wanted = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                       AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetDuration;
  // Other capabilities may be present too; only the wanted ones are compared.
  EXPECT_EQ(wanted, caps & wanted);
  graphSeek->Release();

  // The pin's IMediaPosition counts in seconds; the splitter has only
  // IMediaSeeking, so the pass-through converts.
  IPin* out = kagraph::FindPin(xf, PINDIR_OUTPUT, /*free_only=*/false);
  IMediaPosition* position = nullptr;
  ASSERT_EQ(S_OK, out->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position)));
  out->Release();
  REFTIME seconds = 0;
  EXPECT_EQ(S_OK, position->get_Duration(&seconds));
  // Dividing by 1e7 turns 100 ns units into seconds, giving 0.4.
  EXPECT_DOUBLE_EQ(kFrames * kFrameTime / 1e7, seconds);
  LONG can = 0;
  EXPECT_EQ(S_OK, position->CanSeekBackward(&can));
  EXPECT_EQ(-1, can);  // OATRUE

  // Paused part-way, then a seek to frame 6: what was queued is flushed, and
  // frames 6 to 9 follow in a segment that starts at frame 6's time.
  xf->onEndFlush = ClearGrab;
  xf->flushContext = &grab;
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  OAFilterState st;
  ASSERT_EQ(S_OK, control->GetState(5000, &st));
  // 6 * 400,000 / 1e7 = 0.24 seconds, which the filter has to turn back into 2,400,000 units for
  // the splitter.
  EXPECT_EQ(S_OK, position->put_CurrentPosition(6 * kFrameTime / 1e7));
  position->Release();
  EXPECT_GE(xf->endFlushes.load(), 1);
  EXPECT_EQ(EC_COMPLETE, RunToCompletion());
  // The new segment's start arrived at our input pin, in units of the whole clip.
  EXPECT_EQ(6 * kFrameTime, xf->Input()->CurrentStartTime());
  std::lock_guard<std::mutex> l(grab.m);
  // Frames 6, 7, 8 and 9: 10 - 6 = 4 samples.
  ASSERT_EQ(size_t(kFrames - 6), grab.times.size());
  for (int i = 0; i < kFrames - 6; ++i) {
    EXPECT_EQ(6 + i, grab.firstBytes[i]) << i;
    // Sample times count from the start of the segment, so frame 6 begins at 0 and frame 9 at
    // 1,200,000, while the first bytes still give the number in the clip.
    EXPECT_EQ(i * kFrameTime, grab.times[i].first) << i;
    EXPECT_EQ((i + 1) * kFrameTime, grab.times[i].second) << i;
  }
}
