// The filter object: IBaseFilter with its state machine, sync source, pin
// enumeration and graph membership. Derived filters say how many pins they
// have and hand them out by index.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "platform/dshow/com_object.h"
#include "platform/dshow/critsec.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter {
 public:
  // lock: the filter lock, owned by the derived filter, shared with its pins.
  CBaseFilter(LPCTSTR name, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid,
              HRESULT* phr = nullptr);
  ~CBaseFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPersist
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  // IMediaFilter
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP GetState(DWORD timeoutMs, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
  // IBaseFilter
  STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** ppPin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;

  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;

  // Posts an event to the graph's IMediaEventSink; EC_COMPLETE carries the
  // filter as its second parameter, as the graph expects.
  HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);
  // Clock time since the run started; VFW_E_NO_CLOCK without a sync source.
  HRESULT StreamTime(REFERENCE_TIME& time);

  BOOL IsActive() { CAutoLock l(m_pLock); return m_State != State_Stopped; }
  BOOL IsStopped() { return m_State == State_Stopped; }
  IFilterGraph* GetFilterGraph() { return m_pGraph; }
  // Bumped when the pin set changes, so that open enumerators go stale.
  LONG GetPinVersion() { return m_PinVersion; }
  void IncrementPinVersion() { InterlockedIncrement(&m_PinVersion); }

 protected:
  FILTER_STATE m_State = State_Stopped;
  IReferenceClock* m_pClock = nullptr;
  REFERENCE_TIME m_tStart = 0;
  CLSID m_clsid;
  CCritSec* m_pLock;
  WCHAR* m_pName = nullptr;          // the name given by JoinFilterGraph
  IFilterGraph* m_pGraph = nullptr;  // not referenced: the graph owns us
  IMediaEventSink* m_pSink = nullptr;
  volatile LONG m_PinVersion = 1;
};

class CEnumPins : public IEnumPins {
 public:
  CEnumPins(CBaseFilter* filter, const CEnumPins* from = nullptr);
  virtual ~CEnumPins();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumPins** ppEnum) override;

 private:
  bool OutOfSync() const { return m_Version != m_pFilter->GetPinVersion(); }
  volatile LONG m_cRef = 1;
  CBaseFilter* m_pFilter;  // referenced
  int m_Position = 0;
  LONG m_Version;
};
