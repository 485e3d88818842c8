#include "collect_sink.h"

#include <chrono>

namespace katest {

STDMETHODIMP CCollectSink::Allocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                                    ALLOCATOR_PROPERTIES* actual) {
  if (!request) return E_POINTER;
  // Works on a copy, so the caller's request stays as it was: with extraBytes 64, a request for
  // 1000 bytes reaches the base class as 1064.
  ALLOCATOR_PROPERTIES more = *request;
  more.cbBuffer += extraBytes;
  return CMemAllocator::SetProperties(&more, actual);
}

STDMETHODIMP CCollectSink::Allocator::GetBuffer(IMediaSample** pp, REFERENCE_TIME* a,
                                                REFERENCE_TIME* b, DWORD flags) {
  {
    std::lock_guard<std::mutex> l(m);
    if (failure != S_OK) return failure;
  }
  HRESULT hr = CMemAllocator::GetBuffer(pp, a, b, flags);
  std::lock_guard<std::mutex> l(m);
  if (SUCCEEDED(hr) && nextType.IsValid()) {
    (*pp)->SetMediaType(&nextType);
    nextType.InitMediaType();
    nextType.majortype = GUID_NULL;
  }
  return hr;
}

HRESULT CCollectSink::Pin::CheckMediaType(const CMediaType* mt) {
  if (m_f->accepted.empty() && m_f->emptyTakesAll) return S_OK;
  for (auto& g : m_f->accepted)
    if (IsEqualGUID(g, mt->subtype)) return S_OK;
  return m_f->refusal;
}

STDMETHODIMP CCollectSink::Pin::GetAllocator(IMemAllocator** pp) {
  if (!m_f->ownAllocator) return CBaseInputPin::GetAllocator(pp);
  if (!pp) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_pAllocator) {
    HRESULT hr = S_OK;
    m_f->allocator = new CCollectSink::Allocator(&hr, m_f->extraBytes);
    m_pAllocator = m_f->allocator;
    m_pAllocator->AddRef();
  }
  *pp = m_pAllocator;
  m_pAllocator->AddRef();
  return S_OK;
}

STDMETHODIMP CCollectSink::Pin::Receive(IMediaSample* s) {
  // The base class turns samples away while flushing or stopped, and fills the m_SampleProps read
  // below.
  HRESULT hr = CBaseInputPin::Receive(s);
  if (hr != S_OK) return hr;
  AM_MEDIA_TYPE* mt = nullptr;
  if (s->GetMediaType(&mt) == S_OK && mt) {
    CMediaType t(*mt);
    SetMediaType(&t);
    DeleteMediaType(mt);
  }
  Received r;
  BYTE* p = nullptr;
  s->GetPointer(&p);
  r.data.assign(p, p + s->GetActualDataLength());
  r.timeResult = s->GetTime(&r.start, &r.stop);
  r.typeSpecificFlags = m_SampleProps.dwTypeSpecificFlags;
  r.preroll = s->IsPreroll() == S_OK;
  r.discontinuity = s->IsDiscontinuity() == S_OK;
  std::unique_lock<std::mutex> l(m_f->m);
  // Stored and announced before the hold, so WaitFor can see a sample whose Receive is still
  // blocked.
  m_f->samples.push_back(std::move(r));
  m_f->cv.notify_all();
  // A paused renderer holds the stream until it runs or flushes.
  m_f->cv.wait(l, [&] { return !m_f->hold || m_bFlushing || IsStopped(); });
  return m_f->answer;
}

STDMETHODIMP CCollectSink::Pin::EndOfStream() {
  std::lock_guard<std::mutex> l(m_f->m);
  ++m_f->ends;
  m_f->cv.notify_all();
  return S_OK;
}

STDMETHODIMP CCollectSink::Pin::BeginFlush() {
  // Sets m_bFlushing before m is taken, so a held Receive either sees the flag or is already
  // waiting for the notify.
  CBaseInputPin::BeginFlush();
  std::lock_guard<std::mutex> l(m_f->m);
  ++m_f->flushes;
  m_f->cv.notify_all();
  return S_OK;
}

CCollectSink::CCollectSink() : CBaseFilter(nullptr, nullptr, &m_lock, GUID_NULL) {
  HRESULT hr = S_OK;
  pin = new Pin(this, &hr);
}

CCollectSink::~CCollectSink() { delete pin; }

STDMETHODIMP CCollectSink::Stop() {
  // Must come before Release(false), whose notify makes a held Receive check IsStopped() again.
  HRESULT hr = CBaseFilter::Stop();
  Release(false);
  return hr;
}

void CCollectSink::Hold(bool on) {
  std::lock_guard<std::mutex> l(m);
  hold = on;
  cv.notify_all();
}

bool CCollectSink::WaitFor(size_t n, DWORD ms) {
  std::unique_lock<std::mutex> l(m);
  return cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return samples.size() >= n; });
}

bool CCollectSink::WaitForEnd(DWORD ms) {
  std::unique_lock<std::mutex> l(m);
  return cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return ends > 0; });
}

std::vector<Received> CCollectSink::Take() {
  std::lock_guard<std::mutex> l(m);
  std::vector<Received> out;
  out.swap(samples);
  return out;
}

size_t CCollectSink::Count() {
  std::lock_guard<std::mutex> l(m);
  return samples.size();
}

std::vector<REFERENCE_TIME> CCollectSink::Starts() {
  std::lock_guard<std::mutex> l(m);
  std::vector<REFERENCE_TIME> out;
  for (auto& r : samples) out.push_back(r.start);
  return out;
}

}  // namespace katest
