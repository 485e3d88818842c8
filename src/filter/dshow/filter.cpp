// The filter object: construction, interfaces, pins, and the sample paths
// between the pins and the engine.
#include "filter/dshow/filter.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "filter/config_document.h"
#include "filter/dshow/filter_log.h"
#include "filter/dshow/pins.h"
#include "filter/dshow/sample_descriptor.h"
#include "filter/engine_config.h"
#include "filter/media_subtypes.h"
#include "filter/video_info.h"

namespace {

// Marks the calling thread as the streaming thread while it is inside the
// filter's sample path (under the receive lock), so that engine work asked
// for on it runs at once rather than being deferred.
class StreamingThreadScope {
 public:
  explicit StreamingThreadScope(std::atomic<DWORD>* slot)
      : slot_(slot), previous_(slot->exchange(GetCurrentThreadId())) {}
  ~StreamingThreadScope() { slot_->store(previous_); }

 private:
  std::atomic<DWORD>* slot_;
  DWORD previous_;
};

// Engine codes that mean the engine failed on the stream itself. A refusal
// downstream is the downstream filter's to report, and the flush that a stop
// or a seek asks for is no failure.
bool IsEngineFailure(int32_t code) {
  return code != KVPROC_OK && code != KVPROC_E_DELIVER && code != KVPROC_E_ALLOCATE &&
         code != KVPROC_E_FLUSHING;
}

// An engine code that ends the stream: a failure of the engine, or output
// samples that could not be had for a reason of their own.
bool EndsTheStream(int32_t code, HRESULT outputFailure) {
  return IsEngineFailure(code) || (code == KVPROC_E_ALLOCATE && FAILED(outputFailure));
}

HRESULT HresultOfEngineCode(int32_t code) {
  switch (code) {
    case KVPROC_E_MEMORY: return E_OUTOFMEMORY;
    case KVPROC_E_INVALID: return E_INVALIDARG;
    default: return E_FAIL;
  }
}

}  // namespace

CUnknown* WINAPI CFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  HRESULT ignored = S_OK;
  CFilter* filter = new (std::nothrow) CFilter(outer, phr ? phr : &ignored);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CFilter::CFilter(LPUNKNOWN outer, HRESULT* phr)
    : CTransformFilter(nullptr, outer, CLSID_KaVideoProc) {
  m_Callbacks = {OnReleaseInput, OnDeliverOutput, OnAllocOutput, OnMarkerDone, this};
  if (Kvproc_GetDefaults(&m_BufferCounts) != 0) {
    *phr = E_FAIL;
    return;
  }
  BuildDefaultDocument(&m_ConfigDocument);
  m_AutoConfigure = true;
  // The pins exist from the start, so that no two callers can make them twice.
  if (!GetPin(0)) *phr = E_OUTOFMEMORY;
}

// A host may release a filter it never stopped: the engine and its workers,
// which call back into this object, go first.
CFilter::~CFilter() {
  if (m_Engine) {
    if (m_pOutput) m_pOutput->Inactive();  // wakes workers waiting for output buffers
    StopStreaming();
  }
}

STDMETHODIMP CFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUIDs(riid, IID_IKaVideoProc))
    return GetInterface(static_cast<IKaVideoProc*>(this), ppv);
  if (IsEqualGUIDs(riid, IID_IKaXMLFilterConfig))
    return GetInterface(static_cast<IKaXMLFilterConfig*>(this), ppv);
  if (IsEqualGUIDs(riid, IID_ISpecifyPropertyPages))
    return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CFilter::GetPin(int n) {
  if (!m_pInput) {
    HRESULT hr = S_OK;
    CInputPin* input = new (std::nothrow) CInputPin(this, &hr);
    COutputPin* output = input ? new (std::nothrow) COutputPin(this, &hr) : nullptr;
    if (!output || FAILED(hr)) {
      delete output;
      delete input;
    } else {
      m_pInput = input;
      m_pOutput = output;
    }
  }
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  return nullptr;
}

STDMETHODIMP CFilter::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 1;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) {
    pages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  pages->pElems[0] = CLSID_KaVideoProcPropertyPage2;
  return S_OK;
}

// ---- Engine callbacks: run on the engine's workers, take no filter lock.

void CFilter::OnReleaseInput(void*, void* sample) {
  if (sample) static_cast<IMediaSample*>(sample)->Release();
}

bool CFilter::OnDeliverOutput(void* user, void* sample, int dropped) {
  if (!sample) return false;
  auto* filter = static_cast<CFilter*>(user);
  auto* out = static_cast<IMediaSample*>(sample);
  bool accepted = true;
  if (!(dropped & 1)) accepted = filter->m_pOutput->Deliver(out) == S_OK;
  out->Release();
  return accepted;
}

bool CFilter::OnAllocOutput(void* user, BufferDescriptor* desc) {
  auto* filter = static_cast<CFilter*>(user);
  HRESULT failure = S_OK;
  IMediaSample* sample = filter->AllocOutputSample(desc, &failure);
  if (!sample) {
    // A decommitted allocator is a stop or a flush under way, no failure.
    if (failure != VFW_E_NOT_COMMITTED && failure != VFW_E_WRONG_STATE) {
      FilterSampleLog("no output sample can be had (0x%08lX)", failure);
      filter->m_OutputFailure.store(failure);
    }
    return false;
  }
  // Only the output stage's thread changes the output type (a downstream
  // change on a sample, taken above), so reading it here is safe.
  const CMediaType& type = filter->m_pOutput->CurrentMediaType();
  VideoInfoView view;
  int pixelCode = 0;
  bool fits = ViewVideoInfo(&type, &view) && LookupSubtypePixelCode(type.subtype, &pixelCode) &&
              pixelCode == filter->m_OutputPixelCode &&
              view.bmi->biWidth >= filter->m_OutputWidth &&
              (view.bmi->biHeight < 0 ? -int64_t(view.bmi->biHeight) : view.bmi->biHeight) >=
                  filter->m_OutputHeight;
  if (fits) fits = FillBufferDescriptor(desc, sample, &type, false);
  if (!fits) {
    FilterSampleLog("output sample of %ld bytes cannot hold a %dx%d picture of pixel code %d",
                    sample->GetSize(), filter->m_OutputWidth, filter->m_OutputHeight,
                    filter->m_OutputPixelCode);
    sample->Release();
    filter->m_OutputFailure.store(VFW_E_TYPE_NOT_ACCEPTED);
    return false;
  }
  return true;
}

// End of stream goes downstream from EndOfStream once the engine has drained.
void CFilter::OnMarkerDone(void*, void*, const int64_t*) {}

// ---- Streaming

bool CFilter::OnStreamingThread() const { return m_ReceiveThread.load() == GetCurrentThreadId(); }

void CFilter::RequestDrain() {
  {
    CAutoLock lock(&m_csConfig);
    if (!m_Engine) return;
    m_DrainPending = true;
  }
  if (OnStreamingThread()) RunPendingEngineWork();
}

HRESULT CFilter::RunPendingEngineWork() {
  VideoFormat format;
  bool setFormat, drain;
  {
    CAutoLock lock(&m_csConfig);
    setFormat = m_FormatPending;
    drain = m_DrainPending;
    m_FormatPending = m_DrainPending = false;
    format = m_InputFormat;
    if (setFormat && format.palette) {
      std::memcpy(m_EnginePalette, format.palette, size_t(format.paletteCount) * 4);
      format.palette = reinterpret_cast<const uint8_t*>(m_EnginePalette);
    }
  }
  if (!m_Engine) return S_OK;
  if (setFormat) {
    // Drains the frames of the old format first.
    if (int32_t code = Kvproc_SetInputFormat(m_Engine, &format)) {
      FilterLog("the engine refused the input format %dx%d, pixel code %d (%d)", format.width,
                format.height, format.pixelCode, code);
      // Still pending: later samples are refused too, never described with a
      // type the engine does not hold.
      CAutoLock lock(&m_csConfig);
      m_FormatPending = true;
      return VFW_E_TYPE_NOT_ACCEPTED;
    }
  } else if (drain) {
    Kvproc_Drain(m_Engine);
  }
  return S_OK;
}

namespace {

std::atomic<CFilter::EngineMaker> g_engineMaker{nullptr};

void LogStartFailure(const char* cause, HRESULT hr) {
  FilterLog("streaming cannot start: %s (0x%08lX)", cause, hr);
}

}  // namespace

void CFilter::SetEngineMakerForTesting(EngineMaker maker) { g_engineMaker.store(maker); }

HRESULT CFilter::FailStart(HRESULT hr, const char* cause) {
  LogStartFailure(cause, hr);
  m_StartFailureLogged = true;
  return hr;
}

HRESULT CFilter::StartStreaming() {
  // Too few upstream buffers decide the synchronous head; a failure to ask
  // reads as none.
  ALLOCATOR_PROPERTIES props = {};
  if (IMemAllocator* allocator = m_pInput ? m_pInput->Allocator() : nullptr)
    allocator->GetProperties(&props);

  VideoFormat output, input;
  ProcessingConfig config;
  EngineOptions options;
  {
    CAutoLock lock(&m_csConfig);
    if (FAILED(ConfigToEngineRecords(m_KeywordTables, m_ConfigDocument, props.cBuffers,
                                     m_BufferCounts.inputMin, &output, &config, &options)))
      return FailStart(E_FAIL, "the configuration lacks \"resolution\", \"framerate\" or \"aisr\"");
    input = m_InputFormat;
    if (input.palette) {
      std::memcpy(m_EnginePalette, input.palette, size_t(input.paletteCount) * 4);
      input.palette = reinterpret_cast<const uint8_t*>(m_EnginePalette);
    }
    m_FormatPending = m_DrainPending = false;
  }
  // Set before the engine exists: its workers read them in allocOutput.
  m_OutputWidth = output.width & ~1;
  m_OutputHeight = output.height & ~1;
  m_OutputPixelCode = output.pixelCode;

  const EngineMaker maker = g_engineMaker.load();
  KvprocEngine* engine = (maker ? maker : Kvproc_Create)(&m_Callbacks, &options);
  if (!engine) return FailStart(E_OUTOFMEMORY, "the engine cannot be made: out of memory");
  if (const int32_t code = Kvproc_SetOutput(engine, &output, &config)) {
    Kvproc_Destroy(engine);
    char cause[128];
    std::snprintf(cause, sizeof cause, "the engine refused the output %dx%d, pixel code %d (%d)",
                  output.width, output.height, output.pixelCode, code);
    return FailStart(HresultOfEngineCode(code), cause);
  }
  if (const int32_t code = Kvproc_SetInputFormat(engine, &input)) {
    Kvproc_Destroy(engine);
    // A crop set after the input connected can leave too little picture.
    if (code == KVPROC_E_INVALID) LogRefusedPicture("streaming cannot start: input picture", input);
    else FilterLog("streaming cannot start: the engine refused the input format (%d)", code);
    m_StartFailureLogged = true;
    return code == KVPROC_E_INVALID ? VFW_E_TYPE_NOT_ACCEPTED : HresultOfEngineCode(code);
  }
  CAutoLock lock(&m_csConfig);
  m_Engine = engine;
  m_Aborted = false;
  m_OutputFailure.store(S_OK);
  return S_OK;
}

STDMETHODIMP CFilter::Pause() {
  CAutoLock lock(&m_csFilter);
  const bool starting = m_State == State_Stopped;
  m_StartFailureLogged = false;
  const HRESULT hr = CTransformFilter::Pause();
  if (FAILED(hr) && starting) ReportStartFailure(hr);
  return hr;
}

void CFilter::ReportInputBufferFailure(HRESULT hr) {
  LogStartFailure("the input buffers cannot be had", hr);
  NotifyEvent(EC_ERRORABORT, LONG_PTR(hr), 0);
}

void CFilter::ReportStartFailure(HRESULT hr) {
  // Past StartStreaming: the pins could not start, as when the output
  // buffers cannot be had.
  if (!m_StartFailureLogged) LogStartFailure("the pins failed to start", hr);
  NotifyEvent(EC_ERRORABORT, LONG_PTR(hr), 0);
}

HRESULT CFilter::AbortOnEngineFailure(int32_t code) {
  if (code == KVPROC_E_ALLOCATE) {
    // The line that names the cause came from allocOutput.
    const HRESULT failure = m_OutputFailure.load();
    return FAILED(failure) ? AbortStream(failure) : E_FAIL;
  }
  FilterLog("the engine failed during streaming (%d); the stream ends", code);
  return AbortStream(HresultOfEngineCode(code));
}

HRESULT CFilter::AbortStream(HRESULT hr) {
  if (m_Aborted) return m_AbortResult;
  m_Aborted = true;
  m_AbortResult = hr;
  NotifyEvent(EC_ERRORABORT, LONG_PTR(hr), 0);
  CTransformFilter::EndOfStream();
  return hr;
}

// The engine stops its work first: a stage emitting many outputs for one
// input (a very high output rate) notices between two of them, so that the
// streaming thread, which may be waiting for the engine in Receive or
// EndOfStream, soon lets go of the receive lock Stop waits for. The engine
// is made and destroyed under the filter lock held here.
STDMETHODIMP CFilter::Stop() {
  CAutoLock lock(&m_csFilter);
  if (m_Engine) Kvproc_BeginFlush(m_Engine);
  const HRESULT hr = CTransformFilter::Stop();
  if (FAILED(hr) && m_Engine) {
    // Still streaming: the engine must take frames again, as after a flush.
    CAutoLock receive(&m_csReceive);
    Kvproc_Reset(m_Engine);
  }
  return hr;
}

HRESULT CFilter::StopStreaming() {
  KvprocEngine* engine;
  {
    CAutoLock lock(&m_csConfig);
    engine = m_Engine;
    m_Engine = nullptr;
    m_FormatPending = m_DrainPending = false;
  }
  if (engine) {
    Kvproc_Reset(engine);
    Kvproc_Destroy(engine);
  }
  return S_OK;
}

HRESULT CFilter::Receive(IMediaSample* sample) {
  if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(sample);
  if (m_Aborted) return m_AbortResult;
  StreamingThreadScope scope(&m_ReceiveThread);

  AM_MEDIA_TYPE* carried = nullptr;
  if (sample->GetMediaType(&carried) == S_OK && carried) {
    // A type carried in band is checked like one offered at connection; a
    // refused one refuses the sample rather than describing it wrongly.
    CMediaType type;
    HRESULT hr = type.Set(*carried);
    DeleteMediaType(carried);
    if (SUCCEEDED(hr) && m_pInput->CheckMediaType(&type) != S_OK) hr = VFW_E_TYPE_NOT_ACCEPTED;
    if (SUCCEEDED(hr)) hr = m_pInput->SetMediaType(&type);
    if (FAILED(hr)) {
      // Dropped: the stream goes on in the format the engine holds. A
      // failure would stop the upstream filter and leave the graph waiting.
      FilterSampleLog("input sample carries a media type that cannot be taken (0x%08lX); dropped",
                      hr);
      return S_OK;
    }
  }
  // The sample is described with the type the engine has taken: a
  // reconnection on another thread between the two steps starts them again.
  BufferDescriptor desc;
  bool described = false;
  for (bool current = false; !current;) {
    const HRESULT pending = RunPendingEngineWork();
    if (FAILED(pending)) return AbortStream(pending);
    CAutoLock lock(&m_csConfig);
    current = !m_FormatPending && !m_DrainPending;
    if (current)
      described = FillBufferDescriptor(&desc, sample, &m_InputType, true, m_CropX, m_CropY);
  }
  if (!described) {
    // A damaged sample (a frame cut short in a file): the next one may be
    // whole, so the stream goes on without it.
    FilterSampleLog("input sample of %ld bytes does not hold its picture; dropped",
                    sample->GetActualDataLength());
    return S_OK;
  }
  sample->AddRef();  // given back through releaseInput
  const int32_t code = Kvproc_Receive(m_Engine, &desc);
  if (code != KVPROC_OK) {
    sample->Release();
    return EndsTheStream(code, m_OutputFailure.load()) ? AbortOnEngineFailure(code) : E_FAIL;
  }
  return S_OK;
}

HRESULT CFilter::EndOfStream() {
  StreamingThreadScope scope(&m_ReceiveThread);
  if (m_Aborted) return S_OK;  // end of stream went downstream with the error
  const HRESULT pending = RunPendingEngineWork();
  if (FAILED(pending)) return AbortStream(pending);
  if (m_Engine) {
    Kvproc_PushMarker(m_Engine, nullptr, nullptr);
    Kvproc_EndFlush(m_Engine);  // every output sample has gone downstream
    // A stage may have failed on the last frames, with no Receive after them
    // to tell.
    const int32_t code = Kvproc_GetError(m_Engine);
    if (EndsTheStream(code, m_OutputFailure.load())) return AbortOnEngineFailure(code);
  }
  return CTransformFilter::EndOfStream();
}

// Takes no further lock: a Receive holding the receive lock may be blocked
// in the engine until the stages start discarding.
HRESULT CFilter::BeginFlush() {
  if (m_Engine) Kvproc_BeginFlush(m_Engine);
  return CTransformFilter::BeginFlush();
}

HRESULT CFilter::EndFlush() {
  CAutoLock receive(&m_csReceive);
  if (m_Engine) Kvproc_Reset(m_Engine);
  m_Aborted = false;  // the stream starts again after the flush
  m_OutputFailure.store(S_OK);
  return CTransformFilter::EndFlush();
}
