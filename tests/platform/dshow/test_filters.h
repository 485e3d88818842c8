// A pass-through transform built on the layer, for the tests and the test
// COM server. The source and sink around it are the shared ones in
// push_source.h and collect_sink.h.
#pragma once

#include <atomic>
#include <cstring>
#include <new>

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
