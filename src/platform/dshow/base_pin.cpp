/*
 * Connects two pins and settles the media type between them. Connect turns the caller's type, or
 * none, into a full or partial one; AgreeMediaType chooses where candidates come from, and
 * AttemptConnection tries one, running the hooks on this pin and calling the peer's
 * ReceiveConnection, which in this class runs the same hooks from the other side. A non-null
 * m_Connected holds a reference and marks the pin as connected; the public connect and disconnect
 * calls change it under the filter lock. CEnumMediaTypes walks GetMediaType by position and goes
 * stale when the type version changes.
 */
#include "platform/dshow/base_pin.h"

#include <cstring>
#include <cwchar>
#include <new>

// The filter is not referenced here: since a pin's references count on the filter, one held by the
// pin itself would keep the filter from ever being destroyed. phr is written only when copying the
// name fails.
CBasePin::CBasePin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                   LPCWSTR name, PIN_DIRECTION dir)
    : CUnknown(objectName, nullptr), m_pName(nullptr), m_dir(dir), m_pLock(lock),
      m_pFilter(filter) {
  if (name) {
    size_t n = wcslen(name) + 1;
    m_pName = new (std::nothrow) WCHAR[n];
    if (m_pName) wmemcpy(m_pName, name, n);
    else if (phr) *phr = E_OUTOFMEMORY;
  }
}

CBasePin::~CBasePin() {
  // The filter is going; a connection still standing can only be dropped.
  if (m_Connected) m_Connected->Release();
  delete[] m_pName;
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUIDs(riid, IID_IPin)) return GetInterface(static_cast<IPin*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

BOOL CBasePin::IsStopped() const { return m_pFilter->IsStopped(); }

STDMETHODIMP CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (!receivePin) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  CMediaType want;
  if (type) {
    HRESULT hr = want.Set(*type);
    if (FAILED(hr)) return hr;
  } else {
    want.InitMediaType();
    // A null major type stands for any type, so AgreeMediaType goes to the enumerators instead of
    // trying one fixed type.
    want.majortype = GUID_NULL;
  }
  return AgreeMediaType(receivePin, &want);
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* type) {
  if (!type->IsPartiallySpecified()) return AttemptConnection(receivePin, type);
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int round = 0; round < 2; ++round) {
    // With m_bTryMyTypesFirst false, round 0 compares true with false and takes the peer's list,
    // and round 1 compares false with false and takes ours. With it true the order is reversed.
    bool mine = (round == 0) == (m_bTryMyTypesFirst != FALSE);
    IEnumMediaTypes* types = nullptr;
    HRESULT hr = mine ? EnumMediaTypes(&types) : receivePin->EnumMediaTypes(&types);
    if (FAILED(hr) || !types) continue;
    hr = TryMediaTypes(receivePin, type, types);
    types->Release();
    if (SUCCEEDED(hr)) return S_OK;
    // A failure that is not about the type itself (no transport, wrong state)
    // is worth reporting over the generic answer.
    if (hr != VFW_E_NO_ACCEPTABLE_TYPES && hr != VFW_E_TYPE_NOT_ACCEPTED &&
        hr != VFW_E_INVALIDMEDIATYPE && hr != E_FAIL && hr != E_INVALIDARG)
      last = hr;
  }
  return last;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial,
                                IEnumMediaTypes* types) {
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  for (;;) {
    AM_MEDIA_TYPE* got = nullptr;
    ULONG n = 0;
    if (types->Next(1, &got, &n) != S_OK || n != 1 || !got) break;
    CMediaType candidate;
    HRESULT hr = candidate.Set(*got);
    DeleteMediaType(got);
    if (FAILED(hr)) return hr;
    if (!candidate.MatchesPartial(partial)) continue;
    hr = AttemptConnection(receivePin, &candidate);
    if (SUCCEEDED(hr)) return S_OK;
    last = hr;
  }
  return last;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
  HRESULT hr = CheckConnect(receivePin);
  if (FAILED(hr)) {
    // BreakConnect also follows a failed CheckConnect, so an override must cope with steps that
    // were only partly done.
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(type);
  if (hr != S_OK) {
    BreakConnect();
    // S_FALSE counts as a refusal and has to become an error: passed on as it is, a caller testing
    // SUCCEEDED would take it for a connection.
    return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
  }
  // Set before SetMediaType and CompleteConnect, so that overrides of them can already reach the
  // peer through m_Connected.
  m_Connected = receivePin;
  m_Connected->AddRef();
  hr = SetMediaType(type);
  if (SUCCEEDED(hr)) {
    hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), type);
    if (SUCCEEDED(hr)) {
      hr = CompleteConnect(receivePin);
      if (SUCCEEDED(hr)) return S_OK;
      // The peer has already accepted the connection and must be told to let go. Otherwise a peer
      // of this class would keep its reference to this pin and answer later attempts with
      // VFW_E_ALREADY_CONNECTED.
      receivePin->Disconnect();
    }
  }
  m_Connected->Release();
  m_Connected = nullptr;
  // Runs with m_Connected already null, unlike in DisconnectInternal, where the peer is still set;
  // overrides have to handle both.
  BreakConnect();
  return hr;
}

// The passive half of AttemptConnection: the connector has already checked and stored the type,
// and runs its own CompleteConnect after this succeeds.
STDMETHODIMP CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  CMediaType mt;
  hr = mt.Set(*type);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(&mt);
  if (hr != S_OK) {
    BreakConnect();
    // A plain refusal is reported as the documented code; any other failure
    // (out of memory, wrong state) keeps its own.
    if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) hr = VFW_E_TYPE_NOT_ACCEPTED;
    return hr;
  }
  m_Connected = connector;
  m_Connected->AddRef();
  hr = SetMediaType(&mt);
  if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
  if (SUCCEEDED(hr)) return S_OK;
  m_Connected->Release();
  m_Connected = nullptr;
  BreakConnect();
  return hr;
}

STDMETHODIMP CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  return DisconnectInternal();
}

// Takes no lock and does not look at the filter state, so a caller other than Disconnect must hold
// m_pLock. S_FALSE means there was nothing to undo; if BreakConnect fails, m_Connected and its
// reference stay.
HRESULT CBasePin::DisconnectInternal() {
  if (!m_Connected) return S_FALSE;
  HRESULT hr = BreakConnect();
  if (FAILED(hr)) return hr;
  m_Connected->Release();
  m_Connected = nullptr;
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pin = m_Connected;
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  m_Connected->AddRef();
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_Connected) {
    memset(type, 0, sizeof(*type));
    return VFW_E_NOT_CONNECTED;
  }
  CAutoLock typeLock(&m_csType);
  return CopyMediaType(type, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = m_pFilter;
  if (m_pFilter) m_pFilter->AddRef();
  info->achName[0] = 0;
  if (m_pName) {
    wcsncpy(info->achName, m_pName, MAX_PIN_NAME - 1);
    info->achName[MAX_PIN_NAME - 1] = 0;
  }
  info->dir = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* dir) {
  if (!dir) return E_POINTER;
  *dir = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  LPCWSTR name = m_pName ? m_pName : L"";
  // The count includes the terminator: a name of 5 characters needs 6 WCHARs, or 12 bytes. The
  // caller frees the block with CoTaskMemFree, and unlike in QueryPinInfo the name is not cut.
  size_t n = wcslen(name) + 1;
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(n * sizeof(WCHAR)));
  if (!*id) return E_OUTOFMEMORY;
  wmemcpy(*id, name, n);
  return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  CMediaType mt;
  HRESULT hr = mt.Set(*type);
  if (FAILED(hr)) return hr;
  hr = CheckMediaType(&mt);
  // A refusal by CheckMediaType, error or not, comes back as S_FALSE; only a null pointer or a
  // failed copy gives an error.
  return hr == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new (std::nothrow) CEnumMediaTypes(this);
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  m_tStart = start;
  m_tStop = stop;
  m_dRate = rate;
  return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION other;
  HRESULT hr = pin->QueryDirection(&other);
  if (FAILED(hr)) return hr;
  return other == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) {
  // Copied first, so the stored type is only ever swapped whole.
  CMediaType copy;
  HRESULT hr = copy.Set(*type);
  if (FAILED(hr)) return hr;
  CAutoLock typeLock(&m_csType);
  return m_mt.Set(copy);
}
HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }
HRESULT CBasePin::BreakConnect() { return S_OK; }
// The base offers no types, so its enumerator is empty and a negotiation rests on the peer's list
// or on a full type from the caller.
HRESULT CBasePin::GetMediaType(int position, CMediaType*) {
  return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* from)
    : m_pPin(pin),
      m_Position(from ? from->m_Position : 0),
      m_Version(from ? from->m_Version : pin->GetMediaTypeVersion()) {
  m_pPin->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes() { m_pPin->Release(); }

STDMETHODIMP CEnumMediaTypes::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IEnumMediaTypes)) {
    *ppv = static_cast<IEnumMediaTypes*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::AddRef() { return InterlockedIncrement(&m_cRef); }

STDMETHODIMP_(ULONG) CEnumMediaTypes::Release() {
  LONG n = InterlockedDecrement(&m_cRef);
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
  if (!types) return E_POINTER;
  if (!fetched && count != 1) return E_INVALIDARG;
  if (fetched) *fetched = 0;
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG got = 0;
  while (got < count) {
    CMediaType mt;
    if (m_pPin->GetMediaType(m_Position, &mt) != S_OK) break;
    AM_MEDIA_TYPE* copy = CreateMediaType(&mt);
    // The copies made so far are freed and fetched is still 0, so the caller has nothing to free
    // after this error.
    if (!copy) {
      while (got) DeleteMediaType(types[--got]);
      return E_OUTOFMEMORY;
    }
    types[got++] = copy;
    ++m_Position;
  }
  if (fetched) *fetched = got;
  return got == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG count) {
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  // The number of types is not known ahead, so each one is fetched to see whether it exists. With
  // three types, position 1 and a count of 5, the position ends at 3 and the result is S_FALSE.
  while (count) {
    CMediaType mt;
    if (m_pPin->GetMediaType(m_Position, &mt) != S_OK) return S_FALSE;
    ++m_Position;
    --count;
  }
  return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset() {
  m_Position = 0;
  m_Version = m_pPin->GetMediaTypeVersion();
  return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  // A clone takes over position and version, so copying a stale enumerator would only give another
  // stale one.
  if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  *ppEnum = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}
