#include "filter/dshow/pins.h"

#include <algorithm>
#include <new>

#include "filter/dshow/filter_log.h"

namespace {

// The system's DTV-DVD video decoder, which reconnects with larger pictures
// without growing the allocator it already negotiated.
const CLSID kClsidDtvDvdVideoDecoder = {
    0x212690fb, 0x83e5, 0x4526, {0x8f, 0xd7, 0x74, 0x47, 0x8b, 0x79, 0x39, 0xcd}};

}  // namespace

CLSID GetConnectedFilterClsid(IPin* pin) {
  CLSID clsid = GUID_NULL;
  PIN_INFO info = {};
  if (pin && pin->QueryPinInfo(&info) == S_OK && info.pFilter) {
    if (FAILED(info.pFilter->GetClassID(&clsid))) clsid = GUID_NULL;
    info.pFilter->Release();
  }
  return clsid;
}

// ---- CInputPin

CInputPin::CInputPin(CFilter* filter, HRESULT* phr)
    : CTransformInputPin(nullptr, filter, phr, L"In"), m_Owner(filter) {
  m_bCanReconnectWhenActive = TRUE;
}

CInputPin::~CInputPin() { LetOwnAllocatorGo(); }

void CInputPin::LetOwnAllocatorGo() {
  if (!m_OwnAllocator) return;
  m_OwnAllocator->Detach();
  m_OwnAllocator->Release();
  m_OwnAllocator = nullptr;
}

STDMETHODIMP CInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUIDs(riid, IID_IPinConnection))
    return GetInterface(static_cast<IPinConnection*>(this), ppv);
  return CTransformInputPin::NonDelegatingQueryInterface(riid, ppv);
}

// Unlike the base, the pin already connected may connect again with a new
// type, also while the filter runs. A first connection is the base's.
STDMETHODIMP CInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_Connected) return CTransformInputPin::ReceiveConnection(connector, type);
  if (m_Connected != connector) return VFW_E_ALREADY_CONNECTED;

  // A refused reconnection leaves the standing connection (and the
  // allocator upstream is using) as it was.
  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) return hr;
  CMediaType mt;
  hr = mt.Set(*type);
  if (SUCCEEDED(hr)) hr = CheckMediaType(&mt);
  if (hr != S_OK) {
    if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) hr = VFW_E_TYPE_NOT_ACCEPTED;
    return hr;
  }
  const CMediaType previous = m_mt;
  hr = SetMediaType(&mt);
  if (FAILED(hr)) {
    CBasePin::SetMediaType(&previous);  // the filter kept the format it has
    return hr;
  }
  hr = CompleteConnect(connector);
  if (FAILED(hr)) SetMediaType(&previous);  // back to the standing type
  return hr;
}

HRESULT CInputPin::CompleteConnect(IPin* receivePin) {
  if (!m_Owner->IsStopped()) {
    // The frames of the old format leave the engine before any of the new.
    m_Owner->RequestDrain();
    if (m_pAllocator && IsEqualGUID(GetConnectedFilterClsid(m_Connected),
                                    kClsidDtvDvdVideoDecoder)) {
      m_pAllocator->Decommit();
      ALLOCATOR_PROPERTIES props = {}, actual = {};
      m_pAllocator->GetProperties(&props);
      const LONG needed = LONG(m_mt.GetSampleSize());
      HRESULT hr = S_OK;
      if (props.cbBuffer < needed) {
        props.cbBuffer = needed;
        hr = m_pAllocator->SetProperties(&props, &actual);
        if (SUCCEEDED(hr) && actual.cbBuffer < needed) hr = E_FAIL;
      }
      const HRESULT commit = m_pAllocator->Commit();
      if (SUCCEEDED(hr)) hr = commit;
      if (FAILED(hr)) {
        // Larger pictures in the old buffers would overrun them: refuse.
        FilterLog("input buffers cannot grow to %ld bytes for the new type (0x%08lX)", needed, hr);
        return hr;
      }
    }
  }
  return CTransformInputPin::CompleteConnect(receivePin);
}

STDMETHODIMP CInputPin::EndOfStream() {
  CAutoLock receive(&m_Owner->m_csReceive);
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  {
    // Only the event is guarded: the drain and the delivery below may take
    // long, and NotifyEndOfStream must not wait for them.
    CAutoLock pin(&m_PinLock);
    if (m_NotifyEvent) {
      // Someone took over the notification: nothing goes downstream.
      SetEvent(m_NotifyEvent);
      return S_OK;
    }
  }
  return m_Owner->EndOfStream();
}

STDMETHODIMP CInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (!ppAllocator) return E_POINTER;
  *ppAllocator = nullptr;
  CAutoLock lock(m_pLock);
  if (!m_pAllocator) {
    HRESULT hr = S_OK;
    CAllocator* allocator = new (std::nothrow) CAllocator(m_Owner->BufferCounts(), m_Owner, &hr);
    if (!allocator) return E_OUTOFMEMORY;
    if (FAILED(hr)) {
      delete allocator;
      return hr;
    }
    LetOwnAllocatorGo();
    m_pAllocator = allocator;
    m_pAllocator->AddRef();
    // A reference of its own: the base lets m_pAllocator go when upstream
    // names another allocator, and this one must live until it is detached.
    m_OwnAllocator = allocator;
    m_OwnAllocator->AddRef();
  }
  *ppAllocator = m_pAllocator;
  m_pAllocator->AddRef();
  return S_OK;
}

STDMETHODIMP CInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
  if (!props) return E_POINTER;
  props->cBuffers = m_Owner->BufferCounts().inputWanted + 1;
  props->cbBuffer = 0;
  props->cbAlign = 8;
  props->cbPrefix = 0;
  return S_OK;
}

STDMETHODIMP CInputPin::DynamicQueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  return QueryAccept(type) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CInputPin::NotifyEndOfStream(HANDLE event) {
  CAutoLock lock(&m_PinLock);
  if (!event && !m_NotifyEvent) return S_FALSE;
  m_NotifyEvent = event;
  return S_OK;
}

STDMETHODIMP CInputPin::IsEndPin() { return S_FALSE; }

STDMETHODIMP CInputPin::DynamicDisconnect() { return Disconnect(); }

// ---- COutputPin

COutputPin::COutputPin(CFilter* filter, HRESULT* phr)
    : CTransformOutputPin(nullptr, filter, phr, L"Out") {}

HRESULT COutputPin::CheckMediaType(const CMediaType*) { return S_OK; }

HRESULT COutputPin::CheckConnect(IPin* pin) {
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CheckConnect(pin);
}

HRESULT COutputPin::GetMediaType(int position, CMediaType* type) {
  return m_pTransformFilter->GetMediaType(position, type);
}

// ---- CAllocator

CAllocator::CAllocator(const EngineBufferCounts& counts, CFilter* owner, HRESULT* phr)
    : CMemAllocator(nullptr, nullptr, phr), m_Counts(counts), m_Owner(owner) {}

STDMETHODIMP CAllocator::Commit() {
  const HRESULT hr = CMemAllocator::Commit();
  if (FAILED(hr))
    if (CFilter* owner = m_Owner.load()) owner->ReportInputBufferFailure(hr);
  return hr;
}

STDMETHODIMP CAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                       ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  const EngineBufferCounts& counts = m_Counts;
  ALLOCATOR_PROPERTIES ask = *request;
  ask.cBuffers = std::max<LONG>(request->cBuffers, counts.inputWanted + 1);
  HRESULT hr = CMemAllocator::SetProperties(&ask, actual);
  if (FAILED(hr) || actual->cBuffers < counts.inputWanted + 1) {
    ask.cBuffers = std::max<LONG>(ask.cBuffers, counts.inputMin + 1);
    hr = CMemAllocator::SetProperties(&ask, actual);
  }
  return hr;
}
