// A test sink on the DirectShow layer: it takes the subtypes a test lists,
// keeps every sample it receives with its times and flags, counts ends of
// stream and flushes, and can hold samples back as a paused renderer does.
// Its own allocator can put a media type on the next sample it hands out.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/dshow/streams.h"

namespace katest {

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
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetBuffer(IMediaSample** pp, REFERENCE_TIME* a, REFERENCE_TIME* b,
                           DWORD flags) override;
    LONG extraBytes;
    std::mutex m;
    CMediaType nextType{&GUID_NULL};
    // Not S_OK: every GetBuffer fails with it, as when memory has run out.
    HRESULT failure = S_OK;
  };

  class Pin : public CBaseInputPin {
   public:
    Pin(CCollectSink* f, HRESULT* phr) : CBaseInputPin(nullptr, f, &f->m_lock, phr, L"In"), m_f(f) {}
    HRESULT CheckMediaType(const CMediaType* mt) override;
    STDMETHODIMP GetAllocator(IMemAllocator** pp) override;
    STDMETHODIMP Receive(IMediaSample* s) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    CCollectSink* m_f;
  };

  CCollectSink();
  ~CCollectSink() override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin : nullptr; }

  STDMETHODIMP Stop() override;
  // Holding on: every Receive waits until Release(false), a flush or a stop.
  void Hold(bool on);
  void Release(bool on) { Hold(on); }
  using CBaseFilter::Release;  // the COM one stays callable beside it
  // Waits until at least n samples arrived.
  bool WaitFor(size_t n, DWORD ms = 10000);
  bool WaitForEnd(DWORD ms = 10000);
  std::vector<Received> Take();
  size_t Count();
  // The start times of the samples kept so far, in arrival order.
  std::vector<REFERENCE_TIME> Starts();

  CCritSec m_lock;
  Pin* pin;
  Allocator* allocator = nullptr;  // owned by the pin
  // The subtypes the sink takes; every other type is answered with refusal.
  // An empty list takes every type, unless emptyTakesAll is off.
  std::vector<GUID> accepted;
  bool emptyTakesAll = true;
  HRESULT refusal = VFW_E_TYPE_NOT_ACCEPTED;
  // Off: the input pin keeps the layer's own allocator (and extraBytes and
  // the allocator's nextType do nothing).
  bool ownAllocator = true;
  HRESULT answer = S_OK;
  LONG extraBytes = 0;  // added to every buffer the sink's allocator grants
  std::mutex m;
  std::condition_variable cv;
  std::vector<Received> samples;
  bool hold = false;
  int ends = 0, flushes = 0;
};

}  // namespace katest
