// The Loka Video Processor filter: a transform filter whose input samples go
// into the processing engine and whose output samples are the ones the
// engine fills. It owns the configuration document, the input format with
// its crop offsets, and the engine while it streams.
#pragma once

#include <atomic>

#include "KaVideoProc.h"
#include "engine/kvproc.h"
#include "filter/config_keywords.h"
#include "platform/dshow/streams.h"
#include "tinyxml.h"

class CInputPin;
class COutputPin;

class CFilter : public CTransformFilter,
                public IKaVideoProc,
                public ISpecifyPropertyPages,
                public IKaXMLFilterConfig {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~CFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  CBasePin* GetPin(int n) override;

  // Media types (the input types accepted, the one output type offered).
  HRESULT CheckInputType(const CMediaType* in) override;
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;

  // Streaming.
  STDMETHODIMP Stop() override;
  // A failed start is reported to the graph as well as returned (see
  // ReportStartFailure).
  STDMETHODIMP Pause() override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

  // IKaVideoProc
  STDMETHODIMP GetSettings(VideoProcSettings* settings) override;
  STDMETHODIMP SetSettings(const VideoProcSettings* settings) override;
  // ISpecifyPropertyPages: the second page only.
  STDMETHODIMP GetPages(CAUUID* pages) override;
  // IKaXMLFilterConfig
  STDMETHODIMP SetXMLConfig(const char* text) override;
  STDMETHODIMP GetXMLConfig(char** text) override;

  // Output samples, also used by the engine's callbacks. Null when none can
  // be had; *failure, when given, then receives why.
  IMediaSample* AllocOutputSample(const BufferDescriptor* desc, HRESULT* failure = nullptr);

  const EngineBufferCounts& BufferCounts() const { return m_BufferCounts; }

  // What makes the engine at the start of streaming: Kvproc_Create, unless
  // a test puts in a maker that fails as one does when the address space
  // has run out. Null puts Kvproc_Create back.
  using EngineMaker = KvprocEngine* (*)(const EngineCallbacks*, const EngineOptions*);
  static void SetEngineMakerForTesting(EngineMaker maker);
  // A reconnection of the input while streaming: the engine drains before
  // the next sample (see PostEngineWork).
  void RequestDrain();
  // The input allocator could not commit its buffers (out of memory): one
  // log line and EC_ERRORABORT carrying hr, as for a failed start.
  void ReportInputBufferFailure(HRESULT hr);

 private:
  CFilter(LPUNKNOWN outer, HRESULT* phr);

  static void OnReleaseInput(void* user, void* sample);
  static bool OnDeliverOutput(void* user, void* sample, int dropped);
  static bool OnAllocOutput(void* user, BufferDescriptor* desc);
  static void OnMarkerDone(void* user, void* data, const int64_t* time);

  // Rebuilds InputFormat and the crop from the input type and the document.
  // Caller holds m_csConfig.
  void RebuildInputFormatLocked();
  // Engine work asked for from a thread other than the streaming one runs
  // there, at the start of the next Receive or EndOfStream, so that only one
  // thread ever calls into the engine and a reconnecting thread never waits
  // for a blocked downstream filter. Caller holds the receive lock.
  HRESULT RunPendingEngineWork();
  bool OnStreamingThread() const;
  // Ends the stream on a failure of the engine (a stage error, or an input
  // format it refused and still has not got): EC_ERRORABORT carrying hr,
  // then end of stream downstream, once per stream; later samples are
  // refused with hr. The caller has logged why.
  // Caller holds the receive lock.
  HRESULT AbortStream(HRESULT hr);
  // Logs the engine's failure code and ends the stream with its HRESULT. An
  // allocation refusal ends it only when output samples failed for a reason
  // of their own (m_OutputFailure); otherwise the result is E_FAIL.
  HRESULT AbortOnEngineFailure(int32_t code);
  // A start of streaming that failed with hr: one log line naming the
  // cause (unless StartStreaming wrote it) and EC_ERRORABORT carrying hr.
  // A graph manager may keep only the first of its filters' results, and a
  // host that never learns would wait for pictures that never come.
  void ReportStartFailure(HRESULT hr);
  // Logs why streaming cannot start and returns hr. Caller: StartStreaming.
  HRESULT FailStart(HRESULT hr, const char* cause);

  KvprocEngine* m_Engine = nullptr;
  EngineBufferCounts m_BufferCounts = {};
  EngineCallbacks m_Callbacks = {};

  // Guards everything below it. Always the last lock taken: the filter
  // lock, the receive lock or a pin lock may be held when it is taken, and
  // nothing else is taken while it is held.
  mutable CCritSec m_csConfig;
  TiXmlDocument m_ConfigDocument;
  bool m_AutoConfigure = false;
  VideoFormat m_InputFormat = {};
  int32_t m_CropX = 0;
  int32_t m_CropY = 0;
  // The input type the samples are described with: a copy of the input
  // pin's, which a reconnection may replace on another thread.
  CMediaType m_InputType;
  bool m_FormatPending = false;  // the engine has not yet taken m_InputFormat
  bool m_DrainPending = false;
  // The palette handed to the engine: m_InputFormat's points into
  // m_InputType, which another reconnection may free.
  uint32_t m_EnginePalette[256] = {};
  // The output picture the engine writes, so that output samples too small
  // for it, or of another layout, are refused.
  int32_t m_OutputWidth = 0;
  int32_t m_OutputHeight = 0;
  int32_t m_OutputPixelCode = 0;

  KeywordTables m_KeywordTables;
  std::atomic<DWORD> m_ReceiveThread{0};  // the thread inside Receive or EndOfStream
  // Under the receive lock: the stream ended with an error (AbortStream),
  // until the next start of streaming or flush.
  bool m_Aborted = false;
  HRESULT m_AbortResult = S_OK;
  // Set by the engine's workers: why an output sample could not be had or
  // filled (out of memory, a downstream type too small for the picture),
  // other than a stop or a flush. Cleared when streaming starts and after a
  // flush.
  std::atomic<HRESULT> m_OutputFailure{S_OK};
  // Under the filter lock: the start under way has logged its cause.
  bool m_StartFailureLogged = false;

  friend class CInputPin;
};
