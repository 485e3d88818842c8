// A pin: connection with media-type negotiation, the connected type, and
// the connect hooks a derived pin overrides. Pins live inside their filter
// and share its reference count.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "platform/dshow/base_filter.h"
#include "platform/dshow/com_object.h"
#include "platform/dshow/critsec.h"
#include "platform/dshow/media_type.h"

class CBasePin : public CUnknown, public IPin {
 public:
  // lock: the filter lock; name is copied.
  CBasePin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
           LPCWSTR name, PIN_DIRECTION dir);
  ~CBasePin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // The filter's count: a pin keeps its filter alive and dies with it.
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  // IPin
  STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  // Refused (VFW_E_NOT_STOPPED) unless the filter is stopped.
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override = 0;
  STDMETHODIMP EndFlush() override = 0;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // Connection hooks, in the order a connection runs them.
  virtual HRESULT CheckConnect(IPin* pin);                     // direction and transport
  virtual HRESULT CheckMediaType(const CMediaType* type) = 0;  // S_OK accepts
  virtual HRESULT SetMediaType(const CMediaType* type);        // stores the type
  virtual HRESULT CompleteConnect(IPin* receivePin);
  virtual HRESULT BreakConnect();  // undoes CheckConnect and later steps
  // Preferred types in order; VFW_S_NO_MORE_ITEMS past the last.
  virtual HRESULT GetMediaType(int position, CMediaType* type);
  virtual LONG GetMediaTypeVersion() { return m_TypeVersion; }
  void IncrementTypeVersion() { InterlockedIncrement(&m_TypeVersion); }

  // Streaming lifecycle, driven by the filter's state changes.
  virtual HRESULT Active() { return S_OK; }
  virtual HRESULT Inactive() { return S_OK; }
  virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

  BOOL IsConnected() const { return m_Connected != nullptr; }
  IPin* GetConnected() const { return m_Connected; }
  BOOL IsStopped() const;
  const CMediaType& CurrentMediaType() const { return m_mt; }
  LPCWSTR Name() const { return m_pName; }
  PIN_DIRECTION Direction() const { return m_dir; }
  CBaseFilter* Filter() const { return m_pFilter; }
  REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
  REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
  double CurrentRate() const { return m_dRate; }

 protected:
  // Tries types until one connects: a full type as given, else the peer's
  // proposals and ours in turn (ours first when m_bTryMyTypesFirst).
  HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* type);
  HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types);
  HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);
  HRESULT DisconnectInternal();

  WCHAR* m_pName;
  IPin* m_Connected = nullptr;
  PIN_DIRECTION m_dir;
  CCritSec* m_pLock;
  BOOL m_bRunTimeError = FALSE;
  BOOL m_bCanReconnectWhenActive = FALSE;
  BOOL m_bTryMyTypesFirst = FALSE;
  CBaseFilter* m_pFilter;
  CMediaType m_mt;
  // Guards m_mt while it is replaced: a type can change on the streaming
  // thread (carried by a sample) while an application thread copies it out.
  // A leaf lock, taken last.
  CCritSec m_csType;
  REFERENCE_TIME m_tStart = 0;
  REFERENCE_TIME m_tStop = MAXLONGLONG;
  double m_dRate = 1.0;
  volatile LONG m_TypeVersion = 1;
};

class CEnumMediaTypes : public IEnumMediaTypes {
 public:
  CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* from = nullptr);
  virtual ~CEnumMediaTypes();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // Each type is a CoTaskMemAlloc'ed copy the caller frees with DeleteMediaType.
  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

 private:
  bool OutOfSync() const { return m_Version != m_pPin->GetMediaTypeVersion(); }
  volatile LONG m_cRef = 1;
  CBasePin* m_pPin;  // referenced
  int m_Position = 0;
  LONG m_Version;
};
