/*
 * Feeds samples into a DirectShow graph by hand: nothing here starts a streaming thread, so Push
 * fills one allocator buffer and delivers it on the caller's thread before it returns. Negotiation
 * reads the public fields types, buffers and bufferBytes, so a test sets them before it connects
 * the pin. DecideBufferSize leaves the allocator's answer in granted, where the test can read it.
 */
#include "push_source.h"

#include <cstring>

namespace katest {

HRESULT CPushSource::Pin::CheckMediaType(const CMediaType* mt) {
  // Only the subtype is compared, so a type with another picture size or format block passes. An
  // empty list refuses every type.
  for (auto& t : m_f->types)
    if (IsEqualGUID(t.subtype, mt->subtype)) return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CPushSource::Pin::GetMediaType(int pos, CMediaType* mt) {
  if (pos < 0) return E_INVALIDARG;
  if (pos >= static_cast<int>(m_f->types.size())) return VFW_S_NO_MORE_ITEMS;
  return mt->Set(m_f->types[pos]);
}

HRESULT CPushSource::Pin::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) {
  if (m_f->buffers > 0) props->cBuffers = m_f->buffers;
  props->cbBuffer = m_f->bufferBytes;
  if (props->cbAlign <= 0) props->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual;
  HRESULT hr = alloc->SetProperties(props, &actual);
  m_f->granted = actual;
  return hr;
}

// Goes straight to the peer's ReceiveConnection without disconnecting first or negotiating the
// buffers again.
HRESULT CPushSource::Pin::Reconnect(const CMediaType& mt) {
  CAutoLock lock(m_pLock);
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  HRESULT hr = m_Connected->ReceiveConnection(this, &mt);
  if (SUCCEEDED(hr)) m_mt = mt;
  return hr;
}

CPushSource::CPushSource(REFCLSID clsid) : CBaseFilter(nullptr, nullptr, &m_lock, clsid) {
  HRESULT hr = S_OK;
  pin = new Pin(this, &hr);
}

CPushSource::~CPushSource() { delete pin; }

namespace {

// Changes the sample's extended properties through IMediaSample2, the only
// way to set those the plain interface has no setter for.
template <typename Edit>
void EditProperties(IMediaSample* s, Edit edit) {
  IMediaSample2* s2 = nullptr;
  if (FAILED(s->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&s2)))) return;
  edit(s2);
  s2->Release();
}

}  // namespace

HRESULT CPushSource::Push(const std::vector<BYTE>& data, const PushOptions& o) {
  IMediaSample* s = nullptr;
  HRESULT hr = pin->GetDeliveryBuffer(&s, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* p = nullptr;
  s->GetPointer(&p);
  LONG n = static_cast<LONG>(data.size());
  // Data longer than the buffer is cut: 120 bytes for a 100-byte buffer copy 100.
  if (n > s->GetSize()) n = s->GetSize();
  memcpy(p, data.data(), n);
  // The override changes the reported length alone; the bytes copied above stay the same.
  s->SetActualDataLength(o.actualLength >= 0 ? o.actualLength : n);
  REFERENCE_TIME a = o.start, b = o.stop;
  if (o.timed) s->SetTime(&a, o.stopTime ? &b : nullptr);
  s->SetDiscontinuity(o.discontinuity);
  s->SetSyncPoint(TRUE);
  if (o.carriedType) s->SetMediaType(const_cast<AM_MEDIA_TYPE*>(o.carriedType));
  if (o.typeSpecificFlags) {
    EditProperties(s, [&](IMediaSample2* s2) {
      AM_SAMPLE2_PROPERTIES props = {};
      // The short length leaves the times and flags set above untouched.
      props.cbData = 8;  // the block's first two words only
      props.dwTypeSpecificFlags = o.typeSpecificFlags;
      s2->SetProperties(8, reinterpret_cast<BYTE*>(&props));
    });
  }
  if (o.streamId != AM_STREAM_MEDIA) {
    EditProperties(s, [&](IMediaSample2* s2) {
      AM_SAMPLE2_PROPERTIES props = {};
      // Reading the whole block first keeps every other property as it is when the block is
      // written back with the new stream id.
      s2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props));
      props.dwStreamId = o.streamId;
      s2->SetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props));
    });
  }
  hr = pin->Deliver(s);
  s->Release();
  return hr;
}

HRESULT CPushSource::Push(REFERENCE_TIME start, REFERENCE_TIME stop) {
  PushOptions o;
  o.start = start;
  o.stop = stop;
  return Push(std::vector<BYTE>(16), o);
}

}  // namespace katest
