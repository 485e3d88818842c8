/*
 * Connects an output pin to its peer and then moves samples downstream. CheckConnect stores the
 * peer's IMemInputPin, and CompleteConnect uses that pointer to settle an allocator, so it must
 * come second; BreakConnect gives both up. While streaming, Active commits the allocator,
 * GetDeliveryBuffer draws samples from it and Deliver hands them to the IMemInputPin, while end of
 * stream, flushes and segments go through m_Connected.
 */
#include "platform/dshow/output_pin.h"

#include "platform/dshow/allocator.h"

CBaseOutputPin::CBaseOutputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock,
                               HRESULT* phr, LPCWSTR name)
    : CBasePin(objectName, filter, lock, phr, name, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
  if (m_pAllocator) m_pAllocator->Release();
  if (m_pInputPin) m_pInputPin->Release();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
  HRESULT hr = CBasePin::CheckConnect(pin);
  if (FAILED(hr)) return hr;
  IMemInputPin* input = nullptr;
  hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
  if (FAILED(hr) || !input) return VFW_E_NO_TRANSPORT;
  // A transport left from an earlier attempt is released before it is overwritten. The reference
  // that QueryInterface added belongs to m_pInputPin until BreakConnect or the destructor releases
  // it.
  if (m_pInputPin) m_pInputPin->Release();
  m_pInputPin = input;
  return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
  DropAllocator(&m_pAllocator);
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
  if (m_pAllocator) {
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAllocator) {
  *ppAllocator = nullptr;
  ALLOCATOR_PROPERTIES wanted = {};
  pin->GetAllocatorRequirements(&wanted);  // optional for the peer
  if (wanted.cbAlign == 0) wanted.cbAlign = 1;

  HRESULT hr = pin->GetAllocator(ppAllocator);
  if (SUCCEEDED(hr) && *ppAllocator) {
    // Each attempt starts from its own copy of wanted: DecideBufferSize gets a pointer and may
    // change the properties, and the second attempt must still see what the peer asked for.
    ALLOCATOR_PROPERTIES props = wanted;
    hr = DecideBufferSize(*ppAllocator, &props);
    if (SUCCEEDED(hr)) {
      hr = pin->NotifyAllocator(*ppAllocator, FALSE);
      if (SUCCEEDED(hr)) return S_OK;
    }
  }
  // Reached when the peer gave no allocator or when sizing or notification failed; its reference
  // is dropped before the pointer is reused for our own.
  if (*ppAllocator) {
    (*ppAllocator)->Release();
    *ppAllocator = nullptr;
  }

  hr = InitAllocator(ppAllocator);
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES props = wanted;
  hr = DecideBufferSize(*ppAllocator, &props);
  if (SUCCEEDED(hr)) {
    hr = pin->NotifyAllocator(*ppAllocator, FALSE);
    if (SUCCEEDED(hr)) return S_OK;
  }
  (*ppAllocator)->Release();
  *ppAllocator = nullptr;
  return hr;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAllocator) {
  return CMemAllocator::Create(ppAllocator);
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* start,
                                          REFERENCE_TIME* end, DWORD flags) {
  if (!ppSample) return E_POINTER;
  *ppSample = nullptr;
  if (!m_pAllocator) return E_NOINTERFACE;
  return m_pAllocator->GetBuffer(ppSample, start, end, flags);
}

// The caller keeps its reference to the sample: nothing is released here, whatever Receive
// returns.
HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
  if (!m_pInputPin) return VFW_E_NOT_CONNECTED;
  return m_pInputPin->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->NewSegment(start, stop, rate);
}

HRESULT CBaseOutputPin::Active() {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Decommit();
}
