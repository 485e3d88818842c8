/*
 * Builds a DirectShow playback graph around a caller's filters, runs it and collects what reaches
 * its end. Build creates the parts, hooks a callback to the final grabber and to the optional
 * input counter, then connects the chain from source to renderer. During a run the streaming
 * thread enters SampleCB, which counts the sample and passes it to a sink or stores a copy; the
 * controlling thread meanwhile waits in WaitForStreamEnd. The two threads share the interlocked
 * counters and the locked sample list. Build must succeed before a run, and the destructor stops
 * the graph before it releases anything.
 */
#include "graph/grabber_graph.h"

#include <qedit.h>

#include <mutex>

namespace kagraph {
namespace {

// Registered under these standard CLSIDs; qedit.h only declares them.
const CLSID kClsidSampleGrabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
const CLSID kClsidNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

template <typename T> void SafeRelease(T*& p) {
  if (p) { p->Release(); p = nullptr; }
}

// ConnectDirect inserts no helper filters, so a chain that does not fit fails here instead of
// gaining a converter. FindPin hands over a reference with each pin, released here on success and
// failure alike.
HRESULT Connect(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to) {
  IPin* out = FindPin(from, PINDIR_OUTPUT);
  IPin* in = FindPin(to, PINDIR_INPUT);
  HRESULT hr = (out && in) ? graph->ConnectDirect(out, in, nullptr) : VFW_E_NOT_FOUND;
  SafeRelease(out);
  SafeRelease(in);
  return hr;
}

HRESULT AttachCallback(IBaseFilter* grabber, ISampleGrabberCB* cb) {
  ISampleGrabber* sg = nullptr;
  HRESULT hr = grabber->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&sg));
  if (FAILED(hr)) return hr;
  sg->SetBufferSamples(FALSE);
  sg->SetOneShot(FALSE);
  // Method 0 selects SampleCB, which receives the media sample itself, with its times and flags,
  // rather than a bare buffer.
  hr = sg->SetCallback(cb, 0);
  sg->Release();
  return hr;
}

}  // namespace

// Reference-counted receiver for one grabber. The graph object holds the first reference (refs_
// starts at 1) and the grabber takes its own, so the last to let go deletes it.
class GrabberGraph::Callback : public ISampleGrabberCB {
 public:
  // `keep`: copy samples that no sink takes; `sink`: may be null.
  Callback(bool keep, const Sink* sink) : keep_(keep), sink_(sink) {}
  virtual ~Callback() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    if (iid == IID_IUnknown || iid == IID_ISampleGrabberCB) {
      *ppv = static_cast<ISampleGrabberCB*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG r = InterlockedDecrement(&refs_);
    if (r == 0) delete this;
    return r;
  }
  STDMETHODIMP SampleCB(double, IMediaSample* sample) override {
    // Counted before the sink or the copy, so the totals do not depend on what happens to the
    // sample afterwards.
    InterlockedIncrement(&count_);
    // sink_ points at the graph object's member, so a sink set after construction is still seen
    // here; an empty one falls through to the copy.
    if (sink_ && *sink_) {
      (*sink_)(sample);
      return S_OK;
    }
    if (!keep_) return S_OK;
    GrabbedSample g;
    // A sample with a start but no stop answers VFW_S_NO_STOP_TIME, a success code other than
    // S_OK, and so counts as having no time.
    g.has_time = sample->GetTime(&g.start, &g.stop) == S_OK;
    g.discontinuity = sample->IsDiscontinuity() == S_OK;
    BYTE* p = nullptr;
    if (SUCCEEDED(sample->GetPointer(&p)) && p) g.data.assign(p, p + sample->GetActualDataLength());
    // The bytes are copied before the lock is taken, so Take() waits only for the append.
    std::lock_guard<std::mutex> hold(lock_);
    samples_.push_back(std::move(g));
    return S_OK;
  }
  STDMETHODIMP BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

  std::vector<GrabbedSample> Take() {
    std::lock_guard<std::mutex> hold(lock_);
    // Moving empties the list: a second call returns just the samples that came in between.
    return std::move(samples_);
  }
  long count() const { return count_; }

 private:
  LONG refs_ = 1;
  volatile LONG count_ = 0;
  const bool keep_;
  const Sink* sink_;
  std::mutex lock_;
  std::vector<GrabbedSample> samples_;
};

GrabberGraph::GrabberGraph()
    : input_callback_(new Callback(false, &input_sink_)), callback_(new Callback(true, &sink_)) {}

GrabberGraph::~GrabberGraph() {
  // Stopping first ends the streaming, so no SampleCB can still be using the sinks while the
  // members go away.
  Stop();
  if (graph_) {
    // Removing the filters disconnects them, which breaks the pins'
    // references to each other before the filters are released.
    for (IBaseFilter* f : {source_, splitter_, counter_, grabber_, renderer_})
      if (f) graph_->RemoveFilter(f);
  }
  SafeRelease(source_);
  SafeRelease(splitter_);
  SafeRelease(counter_);
  SafeRelease(grabber_);
  SafeRelease(renderer_);
  SafeRelease(graph_);
  // GetConnectedMediaType gave us our own copy of the format block. The type starts zeroed, so
  // after a failed build both tests simply skip.
  if (grabbed_type_.pbFormat) CoTaskMemFree(grabbed_type_.pbFormat);
  if (grabbed_type_.pUnk) grabbed_type_.pUnk->Release();
  input_callback_->Release();
  callback_->Release();
}

HRESULT GrabberGraph::Build(const std::wstring& avi_path, const std::vector<IBaseFilter*>& middle,
                            bool count_input, const std::function<HRESULT()>& input_connected) {
  // One build per object: a build that fails after the graph was created also blocks another. Its
  // parts stay in the members for the destructor to release.
  if (graph_) return E_UNEXPECTED;
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph_));
  if (FAILED(hr)) return hr;
  struct Part { const CLSID& clsid; IBaseFilter** out; const wchar_t* name; bool wanted; };
  const Part parts[] = {
      {CLSID_AsyncReader, &source_, L"Source", true},
      {CLSID_AviSplitter, &splitter_, L"Splitter", true},
      {kClsidSampleGrabber, &counter_, L"Input counter", count_input},
      {kClsidSampleGrabber, &grabber_, L"Grabber", true},
      {kClsidNullRenderer, &renderer_, L"Renderer", true},
  };
  for (const Part& p : parts) {
    if (!p.wanted) continue;
    hr = CoCreateInstance(p.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(p.out));
    if (FAILED(hr)) return hr;
    hr = graph_->AddFilter(*p.out, p.name);
    if (FAILED(hr)) return hr;
  }
  IFileSourceFilter* fs = nullptr;
  hr = source_->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fs));
  if (FAILED(hr)) return hr;
  hr = fs->Load(avi_path.c_str(), nullptr);
  fs->Release();
  if (FAILED(hr)) return hr;

  hr = AttachCallback(grabber_, callback_);
  if (SUCCEEDED(hr) && counter_) hr = AttachCallback(counter_, input_callback_);
  if (FAILED(hr)) return hr;

  std::vector<IBaseFilter*> chain = {source_, splitter_};
  if (counter_) chain.push_back(counter_);
  int n = 0;
  for (IBaseFilter* f : middle) {
    const std::wstring name = L"Filter " + std::to_wstring(n++);
    hr = graph_->AddFilter(f, name.c_str());
    if (FAILED(hr)) return hr;
    chain.push_back(f);
  }
  chain.push_back(grabber_);
  chain.push_back(renderer_);
  // The order matters: the splitter has no output pin until its input is connected and the file
  // parsed. With a counter and one middle filter the chain has six entries and five connections,
  // and input_connected runs after the third, counter to filter.
  for (size_t i = 0; i + 1 < chain.size() && SUCCEEDED(hr); ++i) {
    hr = Connect(graph_, chain[i], chain[i + 1]);
    if (SUCCEEDED(hr) && input_connected && !middle.empty() && chain[i + 1] == middle.front())
      hr = input_connected();
  }
  if (FAILED(hr)) return hr;

  ISampleGrabber* sg = nullptr;
  hr = grabber_->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&sg));
  if (SUCCEEDED(hr)) {
    hr = sg->GetConnectedMediaType(&grabbed_type_);
    sg->Release();
  }
  if (FAILED(hr)) return hr;

  IMediaFilter* mf = nullptr;
  if (!keep_clock_ && SUCCEEDED(graph_->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf)))) {
    // Without this explicit null the graph manager would pick a default clock when run, and the
    // renderer would wait for each sample's time.
    mf->SetSyncSource(nullptr);
    mf->Release();
  }
  return S_OK;
}

HRESULT GrabberGraph::RunToCompletion(DWORD timeout_ms) {
  if (!graph_) return E_UNEXPECTED;
  IMediaControl* mc = nullptr;
  IMediaEvent* me = nullptr;
  HRESULT hr = graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mc));
  if (SUCCEEDED(hr)) hr = graph_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&me));
  end_code_ = 0;
  end_param_ = 0;
  if (SUCCEEDED(hr)) hr = mc->Run();
  if (SUCCEEDED(hr)) {
    // On a timeout end_code_ keeps the 0 set above, because the wait stores a code only for an
    // ending event. The Stop below runs in either case.
    hr = WaitForStreamEnd(me, timeout_ms, &end_code_, &end_param_);
    if (SUCCEEDED(hr) && end_code_ != EC_COMPLETE) hr = E_FAIL;
    mc->Stop();
  }
  SafeRelease(mc);
  SafeRelease(me);
  return hr;
}

HRESULT WaitForStreamEnd(IMediaEvent* events, DWORD timeout_ms, long* code, LONG_PTR* param) {
  const DWORD begin = GetTickCount();
  for (;;) {
    long c = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // Wine's GetEvent may answer E_ABORT at once when the queue has just been
    // emptied, whatever the time asked for: ask in short steps until the
    // time has passed.
    if (events->GetEvent(&c, &p1, &p2, 20) == S_OK) {
      // p1 stays usable after this call, since for the events returned below it holds a plain
      // value and not an allocated string.
      events->FreeEventParams(c, p1, p2);
      if (c == EC_COMPLETE || c == EC_ERRORABORT || c == EC_USERABORT) {
        *code = c;
        *param = p1;
        return S_OK;
      }
      continue;
    }
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32 ms.
    // The time is checked only when no event was waiting.
    if (GetTickCount() - begin >= timeout_ms) return E_ABORT;
    Sleep(1);
  }
}

HRESULT GrabberGraph::Stop() {
  if (!graph_) return S_OK;
  IMediaControl* mc = nullptr;
  HRESULT hr = graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mc));
  if (SUCCEEDED(hr)) {
    hr = mc->Stop();
    mc->Release();
  }
  return hr;
}

std::vector<GrabbedSample> GrabberGraph::TakeSamples() { return callback_->Take(); }
long GrabberGraph::input_samples() const { return input_callback_->count(); }
long GrabberGraph::output_samples() const { return callback_->count(); }

// The caller must release the returned pin; a null filter or no match gives null.
IPin* FindPin(IBaseFilter* filter, PIN_DIRECTION dir, bool free_only) {
  IEnumPins* e = nullptr;
  if (!filter || FAILED(filter->EnumPins(&e))) return nullptr;
  IPin* pin = nullptr;
  IPin* found = nullptr;
  while (!found && e->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    IPin* peer = nullptr;
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == dir) {
      const bool free = pin->ConnectedTo(&peer) != S_OK;
      SafeRelease(peer);
      if (free || !free_only) {
        // Setting found ends the loop and skips the Release below, so the enumerator's reference
        // passes to the caller.
        found = pin;
        continue;
      }
    }
    pin->Release();
  }
  e->Release();
  return found;
}

// For C:\t\kvrun.exe and a.avi this gives C:\t\a.avi; a program path without a separator gives
// .\a.avi.
std::wstring PathBesideProgram(const std::wstring& file_name) {
  wchar_t exe[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring dir(exe, n);
  const size_t slash = dir.find_last_of(L"\\/");
  dir = slash == std::wstring::npos ? L"." : dir.substr(0, slash);
  return dir + L"\\" + file_name;
}

}  // namespace kagraph
