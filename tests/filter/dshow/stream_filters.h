// Test filters on the DirectShow layer for what Wine's own filters cannot do:
// a source that pushes pictures of any type with per-sample flags, in-band
// types, end of stream, flushes and reconnections; and a sink that keeps
// every sample and can hold them back as a paused renderer does.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/dshow/streams.h"

namespace katest {

struct PushOptions {
  REFERENCE_TIME start = 0, stop = 0;
  bool timed = true;
  bool stopTime = true;
  bool discontinuity = false;
  DWORD typeSpecificFlags = 0;
  const AM_MEDIA_TYPE* carriedType = nullptr;  // set on the sample (in-band change)
  LONG actualLength = -1;                      // -1: the data's size
  DWORD streamId = AM_STREAM_MEDIA;
};

class CPushSource : public CBaseFilter {
 public:
  class Pin : public CBaseOutputPin {
   public:
    Pin(CPushSource* f, HRESULT* phr) : CBaseOutputPin(nullptr, f, &f->m_lock, phr, L"Out"), m_f(f) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
      for (auto& t : m_f->types)
        if (IsEqualGUID(t.subtype, mt->subtype)) return S_OK;
      return VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int pos, CMediaType* mt) override {
      if (pos < 0) return E_INVALIDARG;
      if (pos >= static_cast<int>(m_f->types.size())) return VFW_S_NO_MORE_ITEMS;
      return mt->Set(m_f->types[pos]);
    }
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
      if (m_f->buffers > 0) props->cBuffers = m_f->buffers;
      props->cbBuffer = m_f->bufferBytes;
      if (props->cbAlign <= 0) props->cbAlign = 1;
      ALLOCATOR_PROPERTIES actual;
      HRESULT hr = alloc->SetProperties(props, &actual);
      m_f->granted = actual;
      return hr;
    }
    // Reconnection with a new type while connected, as a decoder that
    // changes its format does. Our own type follows when it is accepted.
    HRESULT Reconnect(const CMediaType& mt) {
      CAutoLock lock(m_pLock);
      if (!m_Connected) return VFW_E_NOT_CONNECTED;
      HRESULT hr = m_Connected->ReceiveConnection(this, &mt);
      if (SUCCEEDED(hr)) m_mt = mt;
      return hr;
    }
    CPushSource* m_f;
  };

  // clsid: the class the source reports, so that it can pose as a known
  // upstream filter.
  explicit CPushSource(REFCLSID clsid = GUID_NULL) : CBaseFilter(nullptr, nullptr, &m_lock, clsid) {
    HRESULT hr = S_OK;
    pin = new Pin(this, &hr);
  }
  ~CPushSource() override { delete pin; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin : nullptr; }

  // Sends one picture; returns Deliver's answer.
  HRESULT Push(const std::vector<BYTE>& data, const PushOptions& o = PushOptions()) {
    IMediaSample* s = nullptr;
    HRESULT hr = pin->GetDeliveryBuffer(&s, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* p = nullptr;
    s->GetPointer(&p);
    LONG n = static_cast<LONG>(data.size());
    if (n > s->GetSize()) n = s->GetSize();
    memcpy(p, data.data(), n);
    s->SetActualDataLength(o.actualLength >= 0 ? o.actualLength : n);
    REFERENCE_TIME a = o.start, b = o.stop;
    if (o.timed) s->SetTime(&a, o.stopTime ? &b : nullptr);
    s->SetDiscontinuity(o.discontinuity);
    s->SetSyncPoint(TRUE);
    if (o.carriedType) s->SetMediaType(const_cast<AM_MEDIA_TYPE*>(o.carriedType));
    if (o.typeSpecificFlags) {
      IMediaSample2* s2 = nullptr;
      if (SUCCEEDED(s->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&s2)))) {
        AM_SAMPLE2_PROPERTIES props = {};
        props.cbData = 8;  // the block's first two words only
        props.dwTypeSpecificFlags = o.typeSpecificFlags;
        s2->SetProperties(8, reinterpret_cast<BYTE*>(&props));
        s2->Release();
      }
    }
    if (o.streamId != AM_STREAM_MEDIA) {
      IMediaSample2* s2 = nullptr;
      if (SUCCEEDED(s->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&s2)))) {
        AM_SAMPLE2_PROPERTIES props = {};
        s2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props));
        props.dwStreamId = o.streamId;
        s2->SetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props));
        s2->Release();
      }
    }
    hr = pin->Deliver(s);
    s->Release();
    return hr;
  }

  CCritSec m_lock;
  Pin* pin;
  std::vector<CMediaType> types;
  LONG buffers = 4;
  LONG bufferBytes = 1 << 20;
  ALLOCATOR_PROPERTIES granted = {};
};

struct Received {
  std::vector<BYTE> data;
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT timeResult = E_FAIL;
  DWORD typeSpecificFlags = 0;
  bool preroll = false, discontinuity = false;
};

class CCollectSink : public CBaseFilter {
 public:
  // An allocator that can put a media type on the next sample it hands out:
  // the downstream side of a format change.
  class Allocator : public CMemAllocator {
   public:
    Allocator(HRESULT* phr, LONG extra) : CMemAllocator(nullptr, nullptr, phr), extraBytes(extra) {}
    // Grants more than asked when the sink wants room for a larger type.
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
      if (!request) return E_POINTER;
      ALLOCATOR_PROPERTIES more = *request;
      more.cbBuffer += extraBytes;
      return CMemAllocator::SetProperties(&more, actual);
    }
    LONG extraBytes;
    STDMETHODIMP GetBuffer(IMediaSample** pp, REFERENCE_TIME* a, REFERENCE_TIME* b,
                           DWORD flags) override {
      HRESULT hr = CMemAllocator::GetBuffer(pp, a, b, flags);
      std::lock_guard<std::mutex> l(m);
      if (SUCCEEDED(hr) && nextType.IsValid()) {
        (*pp)->SetMediaType(&nextType);
        nextType.InitMediaType();
        nextType.majortype = GUID_NULL;
      }
      return hr;
    }
    std::mutex m;
    CMediaType nextType{&GUID_NULL};
  };

  class Pin : public CBaseInputPin {
   public:
    Pin(CCollectSink* f, HRESULT* phr) : CBaseInputPin(nullptr, f, &f->m_lock, phr, L"In"), m_f(f) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
      if (m_f->accepted.empty()) return S_OK;
      for (auto& g : m_f->accepted)
        if (IsEqualGUID(g, mt->subtype)) return S_OK;
      return VFW_E_TYPE_NOT_ACCEPTED;
    }
    STDMETHODIMP GetAllocator(IMemAllocator** pp) override {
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
    STDMETHODIMP Receive(IMediaSample* s) override {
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
      m_f->samples.push_back(std::move(r));
      m_f->cv.notify_all();
      // A paused renderer holds the stream until it runs or flushes.
      m_f->cv.wait(l, [&] { return !m_f->hold || m_bFlushing || IsStopped(); });
      return m_f->answer;
    }
    STDMETHODIMP EndOfStream() override {
      std::lock_guard<std::mutex> l(m_f->m);
      ++m_f->ends;
      m_f->cv.notify_all();
      return S_OK;
    }
    STDMETHODIMP BeginFlush() override {
      CBaseInputPin::BeginFlush();
      std::lock_guard<std::mutex> l(m_f->m);
      ++m_f->flushes;
      m_f->cv.notify_all();
      return S_OK;
    }
    CCollectSink* m_f;
  };

  CCollectSink() : CBaseFilter(nullptr, nullptr, &m_lock, GUID_NULL) {
    HRESULT hr = S_OK;
    pin = new Pin(this, &hr);
  }
  ~CCollectSink() override { delete pin; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin : nullptr; }

  STDMETHODIMP Stop() override {
    HRESULT hr = CBaseFilter::Stop();
    Release(false);
    return hr;
  }
  // Holding on: every Receive waits until Release(false), a flush or a stop.
  void Hold(bool on) {
    std::lock_guard<std::mutex> l(m);
    hold = on;
    cv.notify_all();
  }
  void Release(bool on) { Hold(on); }
  // Waits until at least n samples (or an end of stream when n < 0) arrived.
  bool WaitFor(size_t n, DWORD ms = 10000) {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return samples.size() >= n; });
  }
  bool WaitForEnd(DWORD ms = 10000) {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return ends > 0; });
  }
  std::vector<Received> Take() {
    std::lock_guard<std::mutex> l(m);
    std::vector<Received> out;
    out.swap(samples);
    return out;
  }
  size_t Count() {
    std::lock_guard<std::mutex> l(m);
    return samples.size();
  }

  CCritSec m_lock;
  Pin* pin;
  Allocator* allocator = nullptr;  // owned by the pin
  std::vector<GUID> accepted;      // empty: everything
  HRESULT answer = S_OK;
  LONG extraBytes = 0;  // added to every buffer the sink's allocator grants
  std::mutex m;
  std::condition_variable cv;
  std::vector<Received> samples;
  bool hold = false;
  int ends = 0, flushes = 0;
};

// A video type with a VIDEOINFOHEADER (or VIDEOINFOHEADER2 when interlace
// flags or a picture aspect are given) for a w x h picture of the subtype.
inline CMediaType VideoType(const GUID& subtype, LONG width, LONG height, WORD bits,
                            bool vih2 = false, DWORD interlaceFlags = 0,
                            const std::vector<DWORD>& palette = {}) {
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  const ULONG header = vih2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER);
  const ULONG size = header + ULONG(palette.size() * 4);
  BYTE* block = mt.AllocFormatBuffer(size);
  memset(block, 0, size);
  BITMAPINFOHEADER* bmi;
  if (vih2) {
    mt.SetFormatType(&FORMAT_VideoInfo2);
    auto* v = reinterpret_cast<VIDEOINFOHEADER2*>(block);
    v->AvgTimePerFrame = 400000;
    v->dwInterlaceFlags = interlaceFlags;
    bmi = &v->bmiHeader;
  } else {
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(block);
    v->AvgTimePerFrame = 400000;
    bmi = &v->bmiHeader;
  }
  bmi->biSize = sizeof(BITMAPINFOHEADER);
  bmi->biWidth = width;
  bmi->biHeight = height;
  bmi->biPlanes = 1;
  bmi->biBitCount = bits;
  bmi->biClrUsed = DWORD(palette.size());
  const LONG stride = ((width * bits + 31) & ~31) / 8;
  bmi->biSizeImage = DWORD(stride * (height < 0 ? -height : height));
  if (!palette.empty()) memcpy(block + header, palette.data(), palette.size() * 4);
  mt.SetSampleSize(bmi->biSizeImage);
  return mt;
}

// COM for the test's thread.
struct ComInit {
  ComInit() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComInit() { CoUninitialize(); }
};

}  // namespace katest
