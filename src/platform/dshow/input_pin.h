// An input pin that receives samples through IMemInputPin: it offers an
// allocator, learns the one the upstream pin chose, and checks on every
// sample that the filter is streaming.
#pragma once

#include "platform/dshow/base_pin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                LPCWSTR name);
  ~CBaseInputPin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMemInputPin
  // Our own memory allocator, made on first request and kept.
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
  // Checks streaming and reads the sample's properties into m_SampleProps;
  // a derived pin processes the sample when this returns S_OK.
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
  STDMETHODIMP ReceiveCanBlock() override;

  // IPin flushing: while flushing, samples are refused with S_FALSE.
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

  HRESULT BreakConnect() override;
  // Decommits our allocator, which fails a GetBuffer blocked upstream.
  HRESULT Inactive() override;

  // S_OK while samples may be processed: connected, not stopped, not
  // flushing (S_FALSE), no run-time error.
  virtual HRESULT CheckStreaming();

  BOOL IsFlushing() const { return m_bFlushing; }
  BOOL IsReadOnly() const { return m_bReadOnly; }
  AM_SAMPLE2_PROPERTIES* SampleProps() { return &m_SampleProps; }
  IMemAllocator* Allocator() const { return m_pAllocator; }

 protected:
  IMemAllocator* m_pAllocator = nullptr;
  BOOL m_bReadOnly = FALSE;
  BOOL m_bFlushing = FALSE;
  AM_SAMPLE2_PROPERTIES m_SampleProps = {};
};
