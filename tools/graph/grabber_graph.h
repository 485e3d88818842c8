// A real DirectShow graph:
//
//   File Source -> AVI Splitter -> [input counter] -> [filters...] -> Sample Grabber -> Null Renderer
//
// run without a clock, so samples flow as fast as the filters go (or, when
// asked, with the graph's own clock, so the renderer takes them at their
// times, as in a player). Each sample
// that reaches the final grabber is either handed to a sink or copied with its
// times and flags.
#pragma once
#include <windows.h>
#include <dshow.h>

#include <functional>
#include <string>
#include <vector>

#include "graph/com_scope.h"

namespace kagraph {

struct GrabbedSample {
  REFERENCE_TIME start = 0, stop = 0;
  bool has_time = false;
  bool discontinuity = false;
  std::vector<BYTE> data;
};

class GrabberGraph {
 public:
  // Called on the streaming thread for every sample that reaches the end.
  using Sink = std::function<void(IMediaSample*)>;

  GrabberGraph();
  ~GrabberGraph();
  GrabberGraph(const GrabberGraph&) = delete;
  GrabberGraph& operator=(const GrabberGraph&) = delete;

  // Without a sink, samples are copied and kept for TakeSamples().
  void SetSink(Sink sink) { sink_ = std::move(sink); }
  // Called on the streaming thread for every sample that the input counter
  // passes on to the middle filters (Build with count_input); it may change
  // the sample, as a damaged source would deliver it.
  void SetInputSink(Sink sink) { input_sink_ = std::move(sink); }
  // Before Build: keep the reference clock the graph manager chooses.
  void KeepClock() { keep_clock_ = true; }

  // Builds the graph; `middle` filters (may be empty) are added and connected
  // in order. `count_input` puts a counting grabber in front of them.
  // `input_connected`, when given, runs once the first middle filter's input
  // is connected and before anything behind it is (to configure a filter
  // that takes no configuration once its output is connected); its failure
  // ends the build.
  HRESULT Build(const std::wstring& avi_path, const std::vector<IBaseFilter*>& middle = {},
                bool count_input = false,
                const std::function<HRESULT()>& input_connected = {});
  // Runs to end of stream. Returns E_ABORT when `timeout_ms` passes first,
  // E_FAIL when the stream ended otherwise than complete (see end()).
  HRESULT RunToCompletion(DWORD timeout_ms = 20000);
  // How the last run ended: EC_COMPLETE, EC_ERRORABORT (param: its HRESULT),
  // EC_USERABORT; 0 when it did not end.
  long end_code() const { return end_code_; }
  LONG_PTR end_param() const { return end_param_; }
  HRESULT Stop();

  IGraphBuilder* graph() const { return graph_; }
  // The media type on the final grabber's input, valid after Build.
  const AM_MEDIA_TYPE& grabbed_type() const { return grabbed_type_; }
  std::vector<GrabbedSample> TakeSamples();
  long input_samples() const;
  long output_samples() const;

 private:
  class Callback;
  IGraphBuilder* graph_ = nullptr;
  IBaseFilter* source_ = nullptr;
  IBaseFilter* splitter_ = nullptr;
  IBaseFilter* counter_ = nullptr;
  IBaseFilter* grabber_ = nullptr;
  IBaseFilter* renderer_ = nullptr;
  Callback* input_callback_ = nullptr;
  Callback* callback_ = nullptr;
  Sink sink_;
  Sink input_sink_;
  AM_MEDIA_TYPE grabbed_type_{};
  long end_code_ = 0;
  LONG_PTR end_param_ = 0;
  bool keep_clock_ = false;
};

// Waits up to `timeout_ms` for the event that ends a stream: EC_COMPLETE,
// EC_ERRORABORT or EC_USERABORT, stored with its first parameter (for
// EC_ERRORABORT the failure's HRESULT). S_OK when one came, E_ABORT when the
// time passed first; other events are taken and let go.
HRESULT WaitForStreamEnd(IMediaEvent* events, DWORD timeout_ms, long* code, LONG_PTR* param);

// First pin of the given direction (unconnected if `free_only`).
IPin* FindPin(IBaseFilter* filter, PIN_DIRECTION dir, bool free_only = true);
// A path next to the running program, for scratch and output files.
std::wstring PathBesideProgram(const std::wstring& file_name);

}  // namespace kagraph
