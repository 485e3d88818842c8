// Sample allocators. CBaseAllocator keeps the free list, the commit state and
// the blocking GetBuffer; CMemAllocator backs the samples with one block of
// memory whose layout follows the negotiated properties.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "platform/dshow/com_object.h"
#include "platform/dshow/critsec.h"

class CMediaSample;

class CBaseAllocator : public CUnknown, public IMemAllocator {
 public:
  CBaseAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr);
  ~CBaseAllocator() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Refused while committed or while samples are out; the base stores the
  // request as it is and reports it back.
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override;
  STDMETHODIMP Commit() override;
  // Wakes every thread blocked in GetBuffer; they then fail. The memory goes
  // once the last outstanding sample has come back.
  STDMETHODIMP Decommit() override;
  // Blocks until a sample is free (unless AM_GBF_NOWAIT), and fails with
  // VFW_E_NOT_COMMITTED once the allocator is decommitted.
  STDMETHODIMP GetBuffer(IMediaSample** ppSample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                         DWORD flags) override;
  STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;

 protected:
  // Lifecycle hooks: Alloc makes the samples when Commit needs them, Free
  // destroys them once all are back after a Decommit.
  virtual HRESULT Alloc();
  virtual void Free() = 0;

  // Deletes every sample on the free list (all of them must be there).
  void DeleteFreeSamples();
  void PushFree(CMediaSample* sample);

  CCritSec m_csLock;
  CMediaSample* m_pFree = nullptr;  // free list
  LONG m_lFree = 0;                 // samples on the free list
  LONG m_lAllocated = 0;            // samples in existence
  LONG m_lCount = 0;
  LONG m_lSize = 0;
  LONG m_lAlignment = 0;
  LONG m_lPrefix = 0;
  BOOL m_bChanged = FALSE;  // properties changed since the samples were made
  BOOL m_bCommitted = FALSE;
  BOOL m_bDecommitInProgress = FALSE;

 private:
  HANDLE m_hSem;          // one release per woken waiter
  LONG m_lWaiting = 0;    // threads blocked in GetBuffer
  void WakeWaiters(LONG count);
};

class CMemAllocator : public CBaseAllocator {
 public:
  CMemAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr);
  ~CMemAllocator() override;

  static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  // A new standalone allocator with one reference for the caller.
  static HRESULT Create(IMemAllocator** ppAllocator);

  // Checks the alignment (a power of two) and grants buffers whose size plus
  // prefix is rounded up to it.
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;

 protected:
  HRESULT Alloc() override;
  void Free() override;

 private:
  void ReallyFree();
  LPBYTE m_pBuffer = nullptr;
};

// Decommits and releases a pin's allocator, leaving the pointer null.
inline void DropAllocator(IMemAllocator** allocator) {
  if (!*allocator) return;
  (*allocator)->Decommit();
  (*allocator)->Release();
  *allocator = nullptr;
}
