// Test helper: a real DirectShow graph from Wine's runtime.
//
//   File Source -> AVI Splitter -> [filters under test...] -> Sample Grabber -> Null Renderer
//
// run without a clock, so samples flow as fast as the filters go. Every sample
// that reaches the grabber is copied with its times and flags.
#pragma once
#include <windows.h>
#include <dshow.h>

#include <string>
#include <vector>

namespace katest {

struct GrabbedSample {
  REFERENCE_TIME start = 0, stop = 0;
  bool has_time = false;
  bool discontinuity = false;
  std::vector<BYTE> data;
};

// COM for the calling thread, for the lifetime of the object.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() { if (SUCCEEDED(hr_)) CoUninitialize(); }
  HRESULT hr() const { return hr_; }
 private:
  HRESULT hr_;
};

class GrabberGraph {
 public:
  GrabberGraph();
  ~GrabberGraph();
  GrabberGraph(const GrabberGraph&) = delete;
  GrabberGraph& operator=(const GrabberGraph&) = delete;

  // Builds the graph; `middle` filters (may be empty) are added and connected in order.
  HRESULT Build(const std::wstring& avi_path, const std::vector<IBaseFilter*>& middle = {});
  // Runs to end of stream. Returns E_ABORT when `timeout_ms` passes first.
  HRESULT RunToCompletion(DWORD timeout_ms = 20000);
  HRESULT Stop();

  IGraphBuilder* graph() const { return graph_; }
  // The media type on the grabber's input, valid after Build.
  const AM_MEDIA_TYPE& grabbed_type() const { return grabbed_type_; }
  std::vector<GrabbedSample> TakeSamples();

 private:
  class Callback;
  IGraphBuilder* graph_ = nullptr;
  IBaseFilter* source_ = nullptr;
  IBaseFilter* splitter_ = nullptr;
  IBaseFilter* grabber_ = nullptr;
  IBaseFilter* renderer_ = nullptr;
  Callback* callback_ = nullptr;
  AM_MEDIA_TYPE grabbed_type_{};
};

// First pin of the given direction (unconnected if `free_only`).
IPin* FindPin(IBaseFilter* filter, PIN_DIRECTION dir, bool free_only = true);
// The folder for scratch files of this test program (in the build tree).
std::wstring ScratchPath(const std::wstring& file_name);

}  // namespace katest
