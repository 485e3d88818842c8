#include "platform/dshow/transform_filter.h"

#include <cwchar>
#include <new>

CTransformFilter::CTransformFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid)
    : CBaseFilter(name, outer, &m_csFilter, clsid) {}

CTransformFilter::~CTransformFilter() {
  delete m_pInput;
  delete m_pOutput;
}

CBasePin* CTransformFilter::GetPin(int n) {
  if (!m_pInput) {
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) CTransformInputPin(nullptr, this, &hr, L"XForm In");
    if (m_pInput && FAILED(hr)) {
      delete m_pInput;
      m_pInput = nullptr;
    }
    if (m_pInput) {
      m_pOutput = new (std::nothrow) CTransformOutputPin(nullptr, this, &hr, L"XForm Out");
      if (!m_pOutput || FAILED(hr)) {
        delete m_pOutput;
        m_pOutput = nullptr;
        delete m_pInput;
        m_pInput = nullptr;
      }
    }
  }
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  return nullptr;
}

STDMETHODIMP CTransformFilter::FindPin(LPCWSTR id, IPin** ppPin) {
  if (!ppPin) return E_POINTER;
  *ppPin = nullptr;
  if (!id) return E_POINTER;
  // The well-known short names find the pins whatever a derived filter named them.
  CBasePin* pin = nullptr;
  if (wcscmp(id, L"In") == 0) pin = GetPin(0);
  else if (wcscmp(id, L"Out") == 0) pin = GetPin(1);
  if (pin) {
    *ppPin = pin;
    pin->AddRef();
    return S_OK;
  }
  return CBaseFilter::FindPin(id, ppPin);
}

STDMETHODIMP CTransformFilter::Stop() {
  CAutoLock lock(&m_csFilter);
  if (m_State == State_Stopped) return S_OK;
  if (!m_bStreaming) {
    // Streaming never started, so there is nothing to stop. Whether it did is
    // remembered, not read from the pins: a pin can lose its connection while
    // running, and what StartStreaming made must still go.
    m_State = State_Stopped;
    m_bEOSDelivered = FALSE;
    return S_OK;
  }
  // Both pins inactive before the receive lock: the inactive input refuses
  // new samples and our allocator's GetBuffer fails upstream, and the
  // inactive output makes a Receive waiting for an output buffer (or
  // delivering into a decommitted allocator) return, so the receive lock
  // soon comes free.
  m_pInput->Inactive();
  m_pOutput->Inactive();
  CAutoLock receive(&m_csReceive);
  HRESULT hr = StopStreaming();
  if (SUCCEEDED(hr)) {
    m_bStreaming = FALSE;
    m_State = State_Stopped;
    m_bEOSDelivered = FALSE;
  }
  return hr;
}

STDMETHODIMP CTransformFilter::Pause() {
  CAutoLock lock(&m_csFilter);
  if (m_State == State_Paused) return S_OK;
  HRESULT hr = S_OK;
  if (!m_pInput || !m_pInput->IsConnected()) {
    // Nothing will ever arrive: tell downstream at once so the graph completes.
    if (m_pOutput && m_pOutput->IsConnected() && !m_bEOSDelivered) {
      m_pOutput->DeliverEndOfStream();
      m_bEOSDelivered = TRUE;
    }
    m_State = State_Paused;
  } else if (!m_pOutput->IsConnected()) {
    m_State = State_Paused;
  } else {
    bool started = false;
    if (m_State == State_Stopped) {
      CAutoLock receive(&m_csReceive);
      hr = StartStreaming();
      if (FAILED(hr)) return hr;
      started = true;
    }
    hr = CBaseFilter::Pause();
    if (FAILED(hr) && started) {
      // The pins could not start: undo StartStreaming so that a later Pause
      // starts afresh and nothing it made is left behind.
      CAutoLock receive(&m_csReceive);
      StopStreaming();
    } else if (started) {
      m_bStreaming = TRUE;
    }
  }
  m_bSampleSkipped = FALSE;
  return hr;
}

HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* sample, IMediaSample** ppOut) {
  *ppOut = nullptr;
  const AM_SAMPLE2_PROPERTIES* in = m_pInput->SampleProps();
  DWORD flags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
  if (!(in->dwSampleFlags & AM_SAMPLE_SPLICEPOINT)) flags |= AM_GBF_NOTASYNCPOINT;
  REFERENCE_TIME start = in->tStart, stop = in->tStop;
  bool timed = (in->dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
  IMediaSample* out = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(
      &out, timed ? &start : nullptr,
      (timed && (in->dwSampleFlags & AM_SAMPLE_STOPVALID)) ? &stop : nullptr, flags);
  if (FAILED(hr)) return hr;
  if (!out) return E_FAIL;

  IMediaSample2* out2 = nullptr;
  if (SUCCEEDED(out->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&out2))) && out2) {
    // Copy the input's flags and times in one block; the buffer fields and
    // the media type stay the output sample's own.
    AM_SAMPLE2_PROPERTIES props = {};
    hr = out2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props));
    if (SUCCEEDED(hr)) {
      props.dwTypeSpecificFlags = in->dwTypeSpecificFlags;
      props.dwSampleFlags = (props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) |
                            (in->dwSampleFlags & ~AM_SAMPLE_TYPECHANGED);
      props.tStart = in->tStart;
      props.tStop = in->tStop;
      props.cbData = FIELD_OFFSET(AM_SAMPLE2_PROPERTIES, dwStreamId);
      hr = out2->SetProperties(props.cbData, reinterpret_cast<BYTE*>(&props));
    }
    out2->Release();
  } else {
    if (timed) out->SetTime(&start, (in->dwSampleFlags & AM_SAMPLE_STOPVALID) ? &stop : nullptr);
    out->SetSyncPoint((in->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) != 0);
    out->SetDiscontinuity((in->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0);
    out->SetPreroll((in->dwSampleFlags & AM_SAMPLE_PREROLL) != 0);
  }
  if (FAILED(hr)) {
    out->Release();
    return hr;
  }
  LONGLONG mstart, mend;
  if (sample->GetMediaTime(&mstart, &mend) == S_OK) out->SetMediaTime(&mstart, &mend);
  *ppOut = out;
  return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample) {
  if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(sample);
  IMediaSample* out = nullptr;
  HRESULT hr = InitializeOutputSample(sample, &out);
  if (FAILED(hr)) return hr;
  hr = Transform(sample, out);
  if (hr == S_OK) {
    hr = m_pOutput->Deliver(out);
    m_bSampleSkipped = FALSE;
  } else if (hr == S_FALSE) {
    // A dropped frame is not an error for the upstream filter.
    m_bSampleSkipped = TRUE;
    hr = S_OK;
  }
  out->Release();
  return hr;
}

HRESULT CTransformFilter::EndOfStream() {
  if (!m_pOutput) return S_OK;
  HRESULT hr = m_pOutput->DeliverEndOfStream();
  if (SUCCEEDED(hr)) m_bEOSDelivered = TRUE;
  return hr;
}

HRESULT CTransformFilter::BeginFlush() { return m_pOutput ? m_pOutput->DeliverBeginFlush() : S_OK; }
HRESULT CTransformFilter::EndFlush() {
  m_bEOSDelivered = FALSE;
  return m_pOutput ? m_pOutput->DeliverEndFlush() : S_OK;
}
HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return m_pOutput ? m_pOutput->DeliverNewSegment(start, stop, rate) : S_OK;
}
