// A test source on the DirectShow layer for what Wine's own filters cannot
// do: it offers the types a test lists, in order, and pushes pictures with
// per-sample times and flags, in-band types and other stream ids; its pin can
// reconnect with a new type while connected, as a decoder does.
#pragma once

#include <windows.h>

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
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int pos, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override;
    // Reconnection with a new type while connected, as a decoder that
    // changes its format does. Our own type follows when it is accepted.
    HRESULT Reconnect(const CMediaType& mt);
    CPushSource* m_f;
  };

  // clsid: the class the source reports, so that it can pose as a known
  // upstream filter.
  explicit CPushSource(REFCLSID clsid = GUID_NULL);
  ~CPushSource() override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin : nullptr; }

  // Sends one picture; returns Deliver's answer.
  HRESULT Push(const std::vector<BYTE>& data, const PushOptions& o = PushOptions());
  // Sends a small sample that carries only its times.
  HRESULT Push(REFERENCE_TIME start, REFERENCE_TIME stop);

  CCritSec m_lock;
  Pin* pin;
  std::vector<CMediaType> types;
  LONG buffers = 4;             // 0 or less: as many as the allocator asks
  LONG bufferBytes = 1 << 20;
  ALLOCATOR_PROPERTIES granted = {};
};

}  // namespace katest
