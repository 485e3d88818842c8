// Small filters built on the layer for the tests: a pass-through transform,
// and a source and a sink whose types and answers a test chooses.
#pragma once

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/dshow/streams.h"

// {6B3F5A10-2C4E-4D8B-9E51-7A0C3D2E1F01}
static const GUID CLSID_KaTestPassThrough = {
    0x6b3f5a10, 0x2c4e, 0x4d8b, {0x9e, 0x51, 0x7a, 0x0c, 0x3d, 0x2e, 0x1f, 0x01}};

// Copies every video sample unchanged; counts the lifecycle hooks.
class CPassThrough : public CTransformFilter {
 public:
  explicit CPassThrough(LPUNKNOWN outer = nullptr)
      : CTransformFilter(nullptr, outer, CLSID_KaTestPassThrough) {}

  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    auto* f = new (std::nothrow) CPassThrough(outer);
    if (!f && phr) *phr = E_OUTOFMEMORY;
    return f;
  }

  HRESULT CheckInputType(const CMediaType* in) override {
    return IsEqualGUID(*in->Type(), MEDIATYPE_Video) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
    return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, CMediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return type->Set(m_pInput->CurrentMediaType());
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    if (props->cBuffers < 2) props->cBuffers = 2;
    LONG size = static_cast<LONG>(m_pInput->CurrentMediaType().GetSampleSize());
    if (size <= 0) size = 1 << 20;
    if (props->cbBuffer < size) props->cbBuffer = size;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = alloc->SetProperties(props, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer >= props->cbBuffer && actual.cBuffers >= props->cBuffers ? S_OK : E_FAIL;
  }
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
    BYTE *src = nullptr, *dst = nullptr;
    in->GetPointer(&src);
    out->GetPointer(&dst);
    LONG n = in->GetActualDataLength();
    if (n > out->GetSize()) return E_FAIL;
    memcpy(dst, src, n);
    out->SetActualDataLength(n);
    ++transformed;
    return S_OK;
  }
  HRESULT StartStreaming() override {
    ++starts;
    return startResult;
  }
  HRESULT StopStreaming() override {
    ++stops;
    // The output allocator must already be decommitted here: nothing can be
    // blocked in it while the derived filter tears its state down.
    IMediaSample* s = nullptr;
    outputDecommittedAtStop = m_pOutput->GetDeliveryBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT) ==
                              VFW_E_NOT_COMMITTED;
    if (s) s->Release();
    return S_OK;
  }
  HRESULT BeginFlush() override {
    ++beginFlushes;
    return CTransformFilter::BeginFlush();
  }
  HRESULT EndFlush() override {
    ++endFlushes;
    if (onEndFlush) onEndFlush(flushContext);
    return CTransformFilter::EndFlush();
  }
  CTransformInputPin* Input() { GetPin(0); return m_pInput; }
  CTransformOutputPin* Output() { GetPin(1); return m_pOutput; }

  HRESULT startResult = S_OK;
  std::atomic<int> starts{0}, stops{0}, transformed{0}, beginFlushes{0}, endFlushes{0};
  bool outputDecommittedAtStop = false;
  void (*onEndFlush)(void*) = nullptr;
  void* flushContext = nullptr;
};

// A source with one output pin that offers the given types in order and
// accepts any of them.
class CTestSource : public CBaseFilter {
 public:
  class Pin : public CBaseOutputPin {
   public:
    Pin(CTestSource* f, HRESULT* phr) : CBaseOutputPin(nullptr, f, &f->m_lock, phr, L"Out"), m_f(f) {}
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
      props->cBuffers = m_f->buffers;
      props->cbBuffer = 4096;
      ALLOCATOR_PROPERTIES actual;
      return alloc->SetProperties(props, &actual);
    }
    CTestSource* m_f;
  };

  CTestSource() : CBaseFilter(nullptr, nullptr, &m_lock, GUID_NULL) {
    HRESULT hr = S_OK;
    pin = new Pin(this, &hr);
  }
  ~CTestSource() override { delete pin; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin : nullptr; }

  // Sends one sample with the given times; returns Deliver's answer.
  HRESULT Push(REFERENCE_TIME start, REFERENCE_TIME stop) {
    IMediaSample* s = nullptr;
    HRESULT hr = pin->GetDeliveryBuffer(&s, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    s->SetTime(&start, &stop);
    s->SetActualDataLength(16);
    hr = pin->Deliver(s);
    s->Release();
    return hr;
  }

  CCritSec m_lock;
  Pin* pin;
  std::vector<CMediaType> types;
  LONG buffers = 2;
};

// A sink with one input pin that accepts the listed subtypes and answers
// every other type with a chosen result.
class CTestSink : public CBaseFilter {
 public:
  class Pin : public CBaseInputPin {
   public:
    Pin(CTestSink* f, HRESULT* phr) : CBaseInputPin(nullptr, f, &f->m_lock, phr, L"In"), m_f(f) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
      for (auto& g : m_f->accepted)
        if (IsEqualGUID(g, mt->subtype)) return S_OK;
      return m_f->refusal;
    }
    STDMETHODIMP Receive(IMediaSample* s) override {
      HRESULT hr = CBaseInputPin::Receive(s);
      if (hr != S_OK) return hr;
      REFERENCE_TIME a = 0, b = 0;
      s->GetTime(&a, &b);
      m_f->starts.push_back(a);
      return S_OK;
    }
    STDMETHODIMP EndOfStream() override {
      ++m_f->ends;
      return S_OK;
    }
    CTestSink* m_f;
  };

  CTestSink() : CBaseFilter(nullptr, nullptr, &m_lock, GUID_NULL) {
    HRESULT hr = S_OK;
    pin = new Pin(this, &hr);
  }
  ~CTestSink() override { delete pin; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin : nullptr; }

  CCritSec m_lock;
  Pin* pin;
  std::vector<GUID> accepted;
  HRESULT refusal = VFW_E_TYPE_NOT_ACCEPTED;
  std::vector<REFERENCE_TIME> starts;
  int ends = 0;
};

// A video type with a VIDEOINFOHEADER of the given subtype.
inline CMediaType VideoType(const GUID& subtype, LONG width = 16, LONG height = 16) {
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  memset(vih, 0, sizeof(*vih));
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biBitCount = 16;
  vih->bmiHeader.biSizeImage = width * height * 2;
  mt.SetSampleSize(width * height * 2);
  return mt;
}
