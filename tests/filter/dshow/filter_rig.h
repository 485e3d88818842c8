// The filter under test inside Wine's filter graph manager, between the test
// source and the collecting sink, with configuration texts for the tests.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "filter/dshow/filter.h"
#include "filter/dshow/pins.h"
#include "collect_sink.h"
#include "push_source.h"
#include "video_type.h"

namespace katest {

// A configuration: colour space text, output size and frame rate, plus any
// further elements.
inline std::string ConfigText(const char* colorspace, int width, int height, int num = 25,
                              int denom = 1, const std::string& extra = "") {
  char text[1024];
  std::snprintf(text, sizeof text,
                "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<configuration>\n"
                "<colorspace>%s</colorspace>\n"
                "<resolution width=\"%d\" height=\"%d\" resizemethod=\"bilinear\" />\n"
                "<framerate num=\"%d\" denom=\"%d\" />\n%s</configuration>\n",
                colorspace, width, height, num, denom, extra.c_str());
  return text;
}

// A sample's times: frame n of frames `frame` long from 0.
inline PushOptions FrameAt(int n, REFERENCE_TIME frame) {
  PushOptions o;
  o.start = n * frame;
  o.stop = o.start + frame;
  return o;
}

// The document with the frame-rate conversion method of its "framerate" element set.
inline std::string WithConversionMethod(std::string config, const char* method) {
  const std::string tag = "<framerate ";
  const size_t at = config.find(tag);
  if (at != std::string::npos) config.insert(at + tag.size(), std::string("conversionmethod=\"") + method + "\" ");
  return config;
}

class FilterRig {
 public:
  explicit FilterRig(REFCLSID sourceClsid = GUID_NULL) {
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&graph));
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    IMediaFilter* mf = nullptr;
    graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    mf->SetSyncSource(nullptr);  // as fast as the filters go
    mf->Release();

    HRESULT hr = S_OK;
    filter = static_cast<CFilter*>(CFilter::CreateInstance(nullptr, &hr));
    filter->NonDelegatingAddRef();
    source = new CPushSource(sourceClsid);
    source->NonDelegatingAddRef();
    sink = new CCollectSink();
    sink->NonDelegatingAddRef();
    graph->AddFilter(source, L"source");
    graph->AddFilter(filter, L"filter");
    graph->AddFilter(sink, L"sink");
  }

  ~FilterRig() {
    control->Stop();
    graph->RemoveFilter(source);
    graph->RemoveFilter(filter);
    graph->RemoveFilter(sink);
    control->Release();
    graph->Release();
    source->NonDelegatingRelease();
    sink->NonDelegatingRelease();
    filter->NonDelegatingRelease();
  }

  IPin* In() { return filter->GetPin(0); }
  IPin* Out() { return filter->GetPin(1); }
  CInputPin* InputPin() { return static_cast<CInputPin*>(filter->GetPin(0)); }

  HRESULT ConnectInput(const CMediaType& type) {
    source->types = {type};
    return graph->ConnectDirect(source->pin, In(), &type);
  }
  HRESULT ConnectOutput() { return graph->ConnectDirect(Out(), sink->pin, nullptr); }
  HRESULT Configure(const std::string& text) { return filter->SetXMLConfig(text.c_str()); }
  // Configured, both pins connected and running: S_OK or the first failure.
  HRESULT Start(const std::string& config, const CMediaType& in) {
    HRESULT hr = Configure(config);
    if (SUCCEEDED(hr)) hr = ConnectInput(in);
    if (SUCCEEDED(hr)) hr = ConnectOutput();
    if (SUCCEEDED(hr)) hr = control->Run();
    return hr;
  }

  // The renderer holds its first sample, as a paused one does, while
  // push(0 .. count - 1) feeds the source on a thread of its own until
  // everything is full; the source is then reconnected with `type`, the
  // renderer let go, and a flush empties the engine of whatever stages still
  // hold, so that what follows meets a fresh engine. The result of the
  // reconnection (or of the flush when that fails); *pushed counts the pushes
  // that succeeded.
  HRESULT ReconnectWhileHeld(const CMediaType& type, int count, const std::function<HRESULT(int)>& push,
                             int* pushed) {
    sink->Hold(true);
    std::atomic<int> done{0};
    std::thread feeder([&] {
      for (int n = 0; n < count && push(n) == S_OK; ++n) ++done;
    });
    HRESULT hr = E_FAIL;
    if (sink->WaitFor(1)) {
      Sleep(50);
      // Reconnecting from here must not wait for the held renderer.
      hr = source->pin->Reconnect(type);
    }
    sink->Hold(false);
    feeder.join();
    *pushed = done.load();
    const HRESULT begin = source->pin->DeliverBeginFlush();
    const HRESULT end = source->pin->DeliverEndFlush();
    sink->Take();
    if (SUCCEEDED(hr) && FAILED(begin)) hr = begin;
    if (SUCCEEDED(hr) && FAILED(end)) hr = end;
    return hr;
  }

  // The type the sink was connected with.
  const CMediaType& OutputType() { return sink->pin->CurrentMediaType(); }

  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  CFilter* filter = nullptr;
  CPushSource* source = nullptr;
  CCollectSink* sink = nullptr;
};

}  // namespace katest
