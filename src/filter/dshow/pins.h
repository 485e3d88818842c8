// The filter's pins and its input allocator. The input pin takes a new
// format from its upstream pin while the filter runs (by reconnection or
// through IPinConnection) and offers an allocator sized by the engine's
// buffer counts; the output pin offers the configured type whether or not
// the input is connected.
#pragma once

#include <atomic>

#include "filter/dshow/filter.h"

class CAllocator;

class CInputPin : public CTransformInputPin, public IPinConnection {
 public:
  CInputPin(CFilter* filter, HRESULT* phr);
  ~CInputPin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT CompleteConnect(IPin* receivePin) override;

  // IPin
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP EndOfStream() override;
  // IMemInputPin
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
  // IPinConnection
  STDMETHODIMP DynamicQueryAccept(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP NotifyEndOfStream(HANDLE event) override;
  STDMETHODIMP IsEndPin() override;
  STDMETHODIMP DynamicDisconnect() override;

 private:
  CFilter* m_Owner;
  CCritSec m_PinLock;  // guards m_NotifyEvent
  HANDLE m_NotifyEvent = nullptr;
  // The one GetAllocator made, if any, with a reference of the pin's: it is
  // detached from the filter when the pin goes, whoever else still holds it.
  CAllocator* m_OwnAllocator = nullptr;
  void LetOwnAllocatorGo();
};

class COutputPin : public CTransformOutputPin {
 public:
  COutputPin(CFilter* filter, HRESULT* phr);

  // Any type, also one a downstream filter proposes later on a sample.
  HRESULT CheckMediaType(const CMediaType* type) override;
  // Does not need the input connected first.
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
};

// The input pin's allocator: at least the engine's wanted input count plus
// one, falling back to its minimum plus one.
class CAllocator : public CMemAllocator {
 public:
  // The counts are copied: upstream may hold the allocator after the filter
  // has gone.
  CAllocator(const EngineBufferCounts& counts, CFilter* owner, HRESULT* phr);
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  // A commit that fails (no memory for the buffers) is reported to the
  // owner's graph too: the upstream filter committing may not report it.
  STDMETHODIMP Commit() override;
  // The owner goes; the allocator may stay with the upstream filter.
  void Detach() { m_Owner.store(nullptr); }

 private:
  EngineBufferCounts m_Counts;
  std::atomic<CFilter*> m_Owner;
};

// The class identifier of the filter that owns the pin; GUID_NULL when it
// cannot be had.
CLSID GetConnectedFilterClsid(IPin* pin);
