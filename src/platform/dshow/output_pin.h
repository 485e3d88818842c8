// An output pin that delivers samples to an IMemInputPin: it settles the
// allocator when it connects and commits it while the filter streams.
#pragma once

#include "platform/dshow/base_pin.h"

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                 LPCWSTR name);
  ~CBaseOutputPin() override;

  // Finds the peer's transport (IMemInputPin); VFW_E_NO_TRANSPORT without one.
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  // Settles the allocator: see DecideAllocator.
  HRESULT CompleteConnect(IPin* receivePin) override;

  // The peer's allocator first; when it is refused, our own. Either way the
  // peer learns the choice through NotifyAllocator.
  virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAllocator);
  virtual HRESULT InitAllocator(IMemAllocator** ppAllocator);
  // Sizes the chosen allocator (SetProperties) from the peer's requirements.
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) = 0;

  virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* start,
                                    REFERENCE_TIME* end, DWORD flags);
  virtual HRESULT Deliver(IMediaSample* sample);
  virtual HRESULT DeliverEndOfStream();
  virtual HRESULT DeliverBeginFlush();
  virtual HRESULT DeliverEndFlush();
  virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  // Commit on start, decommit on stop: a decommitted allocator fails any
  // GetDeliveryBuffer still waiting.
  HRESULT Active() override;
  HRESULT Inactive() override;

  // These arrive only on input pins.
  STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
  STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

  IMemAllocator* Allocator() const { return m_pAllocator; }
  IMemInputPin* InputPin() const { return m_pInputPin; }

 protected:
  IMemAllocator* m_pAllocator = nullptr;
  IMemInputPin* m_pInputPin = nullptr;
};
