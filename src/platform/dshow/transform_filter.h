// A filter with one input and one output pin that turns each input sample
// into an output sample. The derived filter checks types, sizes the output
// buffers and transforms; the lifecycle hooks StartStreaming and
// StopStreaming bracket every run from stopped to stopped.
#pragma once

#include "platform/dshow/base_filter.h"
#include "platform/dshow/input_pin.h"
#include "platform/dshow/output_pin.h"

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
 public:
  CTransformInputPin(LPCTSTR objectName, CTransformFilter* filter, HRESULT* phr, LPCWSTR name);

  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  // The filter's CheckInputType, then CheckTransform against a connected output.
  HRESULT CheckMediaType(const CMediaType* type) override;
  // Stores the type first, so that the filter's hook reads it as current.
  HRESULT SetMediaType(const CMediaType* type) override;

  // Under the receive lock: the sample reaches the filter only while streaming.
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 protected:
  CTransformFilter* m_pTransformFilter;
};

class CTransformOutputPin : public CBaseOutputPin {
 public:
  CTransformOutputPin(LPCTSTR objectName, CTransformFilter* filter, HRESULT* phr, LPCWSTR name);

  // Needs a connected input: output types follow from the input type.
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;

 protected:
  CTransformFilter* m_pTransformFilter;
};

class CTransformFilter : public CBaseFilter {
 public:
  CTransformFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid);
  ~CTransformFilter() override;

  int GetPinCount() override { return 2; }
  // Makes both pins on first use; 0 is the input, 1 the output.
  CBasePin* GetPin(int n) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** ppPin) override;

  // Stop: input and output inactive, then StopStreaming under the receive
  // lock. Pause from stopped: StartStreaming under both locks; its
  // failure fails the state change.
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;

  // What a derived filter must say.
  virtual HRESULT CheckInputType(const CMediaType* in) = 0;
  virtual HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) = 0;
  virtual HRESULT GetMediaType(int position, CMediaType* type) = 0;

  // The sample path: the default Receive gets an output sample, copies the
  // input's properties onto it, calls Transform and delivers the result
  // (Transform returning S_FALSE drops the sample).
  virtual HRESULT Transform(IMediaSample* in, IMediaSample* out);
  virtual HRESULT Receive(IMediaSample* sample);
  virtual HRESULT InitializeOutputSample(IMediaSample* sample, IMediaSample** ppOut);

  // Streaming lifecycle and stream control, called by the pins.
  virtual HRESULT StartStreaming() { return S_OK; }
  virtual HRESULT StopStreaming() { return S_OK; }
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  // Connection hooks for either pin.
  virtual HRESULT SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
  virtual HRESULT CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
  virtual HRESULT BreakConnect(PIN_DIRECTION) { return S_OK; }
  virtual HRESULT CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }

 protected:
  friend class CTransformInputPin;
  friend class CTransformOutputPin;

  BOOL m_bEOSDelivered = FALSE;   // end of stream already sent downstream
  BOOL m_bSampleSkipped = FALSE;  // the last Transform dropped its sample
  BOOL m_bStreaming = FALSE;      // StartStreaming ran and StopStreaming is still due

  CCritSec m_csFilter;   // state changes and connections; the pins' lock
  CCritSec m_csReceive;  // the streaming thread's sample path

  CTransformInputPin* m_pInput = nullptr;
  CTransformOutputPin* m_pOutput = nullptr;
};
