#include "platform/dshow/allocator.h"

#include <cstdlib>
#include <new>

#include "platform/dshow/media_sample.h"

CBaseAllocator::CBaseAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr)
    : CUnknown(name, outer, phr) {
  // Starts at zero because it counts wake-ups for registered waiters, not free samples.
  m_hSem = CreateSemaphoreW(nullptr, 0, 0x7fffffff, nullptr);
  if (!m_hSem && phr) *phr = E_OUTOFMEMORY;
}

CBaseAllocator::~CBaseAllocator() {
  if (m_hSem) CloseHandle(m_hSem);
}

STDMETHODIMP CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUIDs(riid, IID_IMemAllocator))
    return GetInterface(static_cast<IMemAllocator*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                           ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  CAutoLock lock(&m_csLock);
  if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
  // Free and allocated counts are equal exactly when no sample is out; changing the layout under a
  // sample in use is refused.
  if (m_lAllocated != m_lFree) return VFW_E_BUFFERS_OUTSTANDING;
  m_lCount = request->cBuffers;
  m_lSize = request->cbBuffer;
  m_lAlignment = request->cbAlign;
  m_lPrefix = request->cbPrefix;
  // Makes the next Alloc rebuild the samples, even if the new values equal the old ones.
  m_bChanged = TRUE;
  *actual = *request;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
  if (!props) return E_POINTER;
  CAutoLock lock(&m_csLock);
  props->cBuffers = m_lCount;
  props->cbBuffer = m_lSize;
  props->cbAlign = m_lAlignment;
  props->cbPrefix = m_lPrefix;
  return S_OK;
}

// S_FALSE tells the derived class that the layout is unchanged. Commit calls this with the lock
// held.
HRESULT CBaseAllocator::Alloc() {
  if (m_lCount <= 0 || m_lSize <= 0 || m_lAlignment <= 0) return VFW_E_SIZENOTSET;
  // Samples that are still around and fit the current properties are reused.
  return m_bChanged ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseAllocator::Commit() {
  CAutoLock lock(&m_csLock);
  if (m_bCommitted) return S_OK;
  // A Decommit still waiting for samples is simply called off: they return to
  // a committed allocator again.
  if (!m_bDecommitInProgress) {
    // Skipping this during a pending Decommit works because SetProperties refuses changes while
    // samples are out, so the existing layout still applies.
    HRESULT hr = Alloc();
    if (FAILED(hr)) return hr;
  }
  m_bDecommitInProgress = FALSE;
  m_bCommitted = TRUE;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::Decommit() {
  CAutoLock lock(&m_csLock);
  if (!m_bCommitted) return S_OK;
  m_bCommitted = FALSE;
  if (m_lFree == m_lAllocated) {
    Free();
    m_bDecommitInProgress = FALSE;
  } else {
    m_bDecommitInProgress = TRUE;
  }
  // All waiters wake, find the allocator decommitted and leave GetBuffer with VFW_E_NOT_COMMITTED.
  WakeWaiters(m_lWaiting);
  return S_OK;
}

// Call with the lock held. The waker takes the waiters off the count, not the waiters themselves,
// so two quick releases cannot both signal for the same one.
void CBaseAllocator::WakeWaiters(LONG count) {
  if (count > 0) {
    m_lWaiting -= count;
    ReleaseSemaphore(m_hSem, count, nullptr);
  }
}

STDMETHODIMP CBaseAllocator::GetBuffer(IMediaSample** ppSample, REFERENCE_TIME* start,
                                       REFERENCE_TIME* end, DWORD flags) {
  if (!ppSample) return E_POINTER;
  *ppSample = nullptr;
  CMediaSample* sample = nullptr;
  for (;;) {
    {
      // The lock must end before the wait below, or ReleaseBuffer could not get in to return a
      // sample.
      CAutoLock lock(&m_csLock);
      if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
      if (m_pFree) {
        sample = m_pFree;
        m_pFree = sample->m_pNext;
        sample->m_pNext = nullptr;
        --m_lFree;
        break;
      }
      if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
      // Registered under the lock, so a sample returned before the wait begins leaves a semaphore
      // count behind and the wake-up is not lost.
      ++m_lWaiting;
    }
    // Waking promises no sample: another thread may have taken it first, so the loop checks
    // everything again.
    WaitForSingleObject(m_hSem, INFINITE);
  }
  sample->ResetProperties();
  // The caller receives the sample's first reference directly.
  sample->m_cRef = 1;
  if (start || end) sample->SetTime(start, end);
  // Each sample out keeps the allocator alive until it comes back.
  GetOwner()->AddRef();
  *ppSample = sample;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::ReleaseBuffer(IMediaSample* sampleIn) {
  if (!sampleIn) return E_POINTER;
  auto* sample = static_cast<CMediaSample*>(sampleIn);
  {
    CAutoLock lock(&m_csLock);
    sample->ResetProperties();
    PushFree(sample);
    if (m_lWaiting > 0) WakeWaiters(1);
    // The last sample home completes a Decommit that had to be put off.
    if (m_bDecommitInProgress && m_lFree == m_lAllocated) {
      Free();
      m_bDecommitInProgress = FALSE;
    }
  }
  // Pairs with the AddRef in GetBuffer. It may destroy the allocator, so it must come after the
  // lock has been left.
  GetOwner()->Release();
  return S_OK;
}

// Puts the sample at the head, so the one returned last is handed out first. The caller holds the
// lock.
void CBaseAllocator::PushFree(CMediaSample* sample) {
  sample->m_pNext = m_pFree;
  m_pFree = sample;
  ++m_lFree;
}

// Reaches just the samples at home; those still out remain in m_lAllocated.
void CBaseAllocator::DeleteFreeSamples() {
  while (m_pFree) {
    CMediaSample* next = m_pFree->m_pNext;
    delete m_pFree;
    m_pFree = next;
    --m_lFree;
    --m_lAllocated;
  }
}

CMemAllocator::CMemAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr)
    : CBaseAllocator(name, outer, phr) {}

CMemAllocator::~CMemAllocator() {
  // Done here, while the overridden Free still applies. Free keeps the memory, so ReallyFree must
  // follow.
  Decommit();
  ReallyFree();
}

CUnknown* WINAPI CMemAllocator::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* a = new (std::nothrow) CMemAllocator(nullptr, outer, phr);
  if (!a && phr) *phr = E_OUTOFMEMORY;
  return a;
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                          ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  LONG align = request->cbAlign;
  // A power of two shares no bit with its predecessor: 16 & 15 is 0, but 24 & 23 is 16 and is
  // refused.
  if (align <= 0 || (align & (align - 1)) != 0) return VFW_E_BADALIGN;
  if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0) return E_INVALIDARG;
  // Every buffer (with its prefix) starts on the alignment.
  ALLOCATOR_PROPERTIES granted = *request;
  LONG size = request->cbBuffer + request->cbPrefix;
  LONG rem = size % align;
  // The padding goes into the buffer size: 1000 bytes with a prefix of 10 and alignment 16 leave a
  // remainder of 2, so the buffer grows by 14 to 1014 and the stride becomes 1024.
  if (rem) granted.cbBuffer += align - rem;
  return CBaseAllocator::SetProperties(&granted, actual);
}

HRESULT CMemAllocator::Create(IMemAllocator** ppAllocator) {
  *ppAllocator = nullptr;
  HRESULT hr = S_OK;
  CUnknown* made = CreateInstance(nullptr, &hr);
  if (!made) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  auto* alloc = static_cast<CMemAllocator*>(made);
  if (FAILED(hr)) {
    // Nobody holds a reference yet, so the object is deleted directly.
    delete alloc;
    return hr;
  }
  *ppAllocator = alloc;
  alloc->AddRef();
  return S_OK;
}

HRESULT CMemAllocator::Alloc() {
  HRESULT hr = CBaseAllocator::Alloc();
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE && m_pBuffer) return S_OK;  // same layout: keep the samples
  // No sample is out at this point, since Commit skips Alloc while a Decommit is pending, so the
  // whole old pool can go.
  ReallyFree();
  LONG stride = m_lSize + m_lPrefix;
  // 64-bit arithmetic: a huge request must fail, not wrap around.
  unsigned long long total = static_cast<unsigned long long>(stride) * m_lCount + m_lAlignment;
  if (total > 0x7fffffffULL) return E_OUTOFMEMORY;
  m_pBuffer = static_cast<LPBYTE>(VirtualAlloc(nullptr, static_cast<SIZE_T>(total),
                                               MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (!m_pBuffer) return E_OUTOFMEMORY;
  LPBYTE next = m_pBuffer;
  for (LONG i = 0; i < m_lCount; ++i, next += stride) {
    HRESULT shr = S_OK;
    // The sample's data begins after the prefix, which stays reachable just in front of it.
    auto* s = new (std::nothrow) CMediaSample(nullptr, this, &shr, next + m_lPrefix, m_lSize);
    if (!s) return E_OUTOFMEMORY;  // the samples made so far go with ReallyFree
    ++m_lAllocated;
    PushFree(s);
  }
  // Cleared once all samples exist; after a failure above it stays set and the next Commit builds
  // anew.
  m_bChanged = FALSE;
  return S_OK;
}

// Decommitted with every sample home: the memory is not needed until the
// next Commit, which makes it anew only when the properties changed.
void CMemAllocator::Free() {}

void CMemAllocator::ReallyFree() {
  // The samples point into the block, so they go before it is released.
  DeleteFreeSamples();
  if (m_pBuffer) {
    VirtualFree(m_pBuffer, 0, MEM_RELEASE);
    m_pBuffer = nullptr;
  }
}
