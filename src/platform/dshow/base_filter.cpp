/*
 * Takes a DirectShow filter through stopped, paused and running by driving its connected pins, and
 * keeps its clock, name and links to the graph. State changes take the lock given to the
 * constructor and reach the pins by index through GetPinCount and GetPin: Active on leaving
 * stopped, Run on entering running, Inactive on Stop. A pin enumerator holds a reference on the
 * filter and remembers a pin version, so after IncrementPinVersion its Next, Skip and Clone fail
 * until Reset.
 */
#include "platform/dshow/base_filter.h"

#include <cwchar>
#include <new>

#include "platform/dshow/base_pin.h"

namespace {
WCHAR* CopyName(LPCWSTR name) {
  if (!name) return nullptr;
  size_t n = wcslen(name) + 1;
  auto* copy = new (std::nothrow) WCHAR[n];
  if (copy) wmemcpy(copy, name, n);
  return copy;
}
}  // namespace

CBaseFilter::CBaseFilter(LPCTSTR name, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid,
                         HRESULT* phr)
    : CUnknown(name, outer, phr), m_clsid(clsid), m_pLock(lock) {}

CBaseFilter::~CBaseFilter() {
  delete[] m_pName;
  if (m_pClock) m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUIDs(riid, IID_IBaseFilter) || IsEqualGUIDs(riid, IID_IMediaFilter) ||
      IsEqualGUIDs(riid, IID_IPersist))
    return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = m_clsid;
  return S_OK;
}

STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = m_State;
  return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* clock) {
  CAutoLock lock(m_pLock);
  // The new clock is referenced before the old one is released, so setting the same clock again
  // cannot drop its last reference in between.
  if (clock) clock->AddRef();
  if (m_pClock) m_pClock->Release();
  m_pClock = clock;
  return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  CAutoLock lock(m_pLock);
  *clock = m_pClock;
  if (m_pClock) m_pClock->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseFilter::Stop() {
  CAutoLock lock(m_pLock);
  HRESULT result = S_OK;
  if (m_State != State_Stopped) {
    for (int i = 0, n = GetPinCount(); i < n; ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        HRESULT hr = pin->Inactive();
        // A failing pin does not end the loop: the others still get Inactive, the first error is
        // kept for the caller, and the state becomes stopped either way.
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
      }
    }
  }
  m_State = State_Stopped;
  return result;
}

STDMETHODIMP CBaseFilter::Pause() {
  CAutoLock lock(m_pLock);
  // Only a stopped filter activates its pins; coming from running, just the state changes and the
  // pins are not told.
  if (m_State == State_Stopped) {
    int n = GetPinCount();
    for (int i = 0; i < n; ++i) {
      CBasePin* pin = GetPin(i);
      if (!pin || !pin->IsConnected()) continue;
      HRESULT hr = pin->Active();
      if (FAILED(hr)) {
        // Leave no pin half started: the filter stays stopped as a whole.
        for (int j = 0; j < i; ++j) {
          // Covers pins 0 to i - 1 only: if pin 2 fails, pins 0 and 1 get Inactive, while pin 2
          // has to clean up after its own failed Active.
          CBasePin* done = GetPin(j);
          if (done && done->IsConnected()) done->Inactive();
        }
        return hr;
      }
    }
  }
  m_State = State_Paused;
  return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME start) {
  CAutoLock lock(m_pLock);
  m_tStart = start;
  if (m_State == State_Stopped) {
    // Pause takes m_pLock again on this thread, so the lock has to be re-entrant. It leaves the
    // state paused, and the test below then goes on to run the pins.
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  if (m_State != State_Running) {
    for (int i = 0, n = GetPinCount(); i < n; ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        HRESULT hr = pin->Run(start);
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Running;
  return S_OK;
}

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& time) {
  if (!m_pClock) return VFW_E_NO_CLOCK;
  HRESULT hr = m_pClock->GetTime(&time);
  if (FAILED(hr)) return hr;
  // With the clock at 5,000,000 and a start of 3,000,000 the result is 2,000,000, which is 0.2 s
  // in 100 ns units. Before the start time it is negative.
  time -= m_tStart;
  return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new (std::nothrow) CEnumPins(this);
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR id, IPin** ppPin) {
  if (!ppPin) return E_POINTER;
  *ppPin = nullptr;
  if (!id) return E_POINTER;
  CAutoLock lock(m_pLock);
  for (int i = 0, n = GetPinCount(); i < n; ++i) {
    CBasePin* pin = GetPin(i);
    // The comparison is case-sensitive and uses the same name that CBasePin::QueryId hands out; a
    // pin without a name is never found.
    if (pin && pin->Name() && wcscmp(pin->Name(), id) == 0) {
      *ppPin = pin;
      pin->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  info->achName[0] = 0;
  if (m_pName) {
    // wcsncpy writes no terminator when the name fills the limit, so the last element is set by
    // hand; longer names are cut.
    wcsncpy(info->achName, m_pName, MAX_FILTER_NAME - 1);
    info->achName[MAX_FILTER_NAME - 1] = 0;
  }
  info->pGraph = m_pGraph;
  if (m_pGraph) m_pGraph->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  CAutoLock lock(m_pLock);
  // Weak references only: the graph holds the filter, and a reference back
  // would keep both alive for ever.
  m_pGraph = graph;
  m_pSink = nullptr;
  if (graph) {
    IMediaEventSink* sink = nullptr;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) &&
        sink) {
      m_pSink = sink;
      // The reference from QueryInterface is given back at once, so m_pSink is usable only while
      // the graph lives; the graph has to call here with null before it goes.
      sink->Release();
    }
  }
  delete[] m_pName;
  m_pName = nullptr;
  if (graph && name) {
    m_pName = CopyName(name);
    if (!m_pName) return E_OUTOFMEMORY;
  }
  return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
  IMediaEventSink* sink = m_pSink;
  if (!sink) return E_NOTIMPL;
  if (code == EC_COMPLETE) param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  return sink->Notify(code, param1, param2);
}

CEnumPins::CEnumPins(CBaseFilter* filter, const CEnumPins* from)
    : m_pFilter(filter),
      m_Position(from ? from->m_Position : 0),
      m_Version(from ? from->m_Version : filter->GetPinVersion()) {
  m_pFilter->AddRef();
}

CEnumPins::~CEnumPins() { m_pFilter->Release(); }

STDMETHODIMP CEnumPins::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IEnumPins)) {
    *ppv = static_cast<IEnumPins*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumPins::AddRef() { return InterlockedIncrement(&m_cRef); }

STDMETHODIMP_(ULONG) CEnumPins::Release() {
  LONG n = InterlockedDecrement(&m_cRef);
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
  if (!pins) return E_POINTER;
  if (!fetched && count != 1) return E_INVALIDARG;
  if (fetched) *fetched = 0;
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG got = 0;
  while (got < count && m_Position < m_pFilter->GetPinCount()) {
    // The position moves on even for a null pin, so gaps are passed over. With two pins left and a
    // count of 3, two pointers are stored, fetched is 2 and the result is S_FALSE.
    CBasePin* pin = m_pFilter->GetPin(m_Position++);
    if (!pin) continue;
    pins[got++] = pin;
    pin->AddRef();
  }
  if (fetched) *fetched = got;
  return got == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG count) {
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  int left = m_pFilter->GetPinCount() - m_Position;
  // The comparison is unsigned, so a huge count cannot turn negative. With three pins and position
  // 1, two are left: Skip(2) ends at 3 with S_OK, Skip(3) also ends at 3 but with S_FALSE.
  if (static_cast<ULONG>(left < 0 ? 0 : left) < count) {
    m_Position = m_pFilter->GetPinCount();
    return S_FALSE;
  }
  m_Position += static_cast<int>(count);
  return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
  m_Position = 0;
  // Taking the current version is what makes a stale enumerator usable again.
  m_Version = m_pFilter->GetPinVersion();
  return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  *ppEnum = new (std::nothrow) CEnumPins(m_pFilter, this);
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}
