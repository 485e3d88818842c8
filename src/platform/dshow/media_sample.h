// A media sample over a slice of an allocator's memory. When its last
// reference goes it does not die but returns to its allocator's free list.
#pragma once

#include <windows.h>
#include <strmif.h>

class CBaseAllocator;

class CMediaSample : public IMediaSample2 {
 public:
  CMediaSample(LPCTSTR name, CBaseAllocator* allocator, HRESULT* phr,
               LPBYTE buffer = nullptr, LONG length = 0);
  virtual ~CMediaSample();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
  STDMETHODIMP_(LONG) GetSize() override;
  STDMETHODIMP GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  STDMETHODIMP SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  STDMETHODIMP IsSyncPoint() override;
  STDMETHODIMP SetSyncPoint(BOOL sync) override;
  STDMETHODIMP IsPreroll() override;
  STDMETHODIMP SetPreroll(BOOL preroll) override;
  STDMETHODIMP_(LONG) GetActualDataLength() override;
  STDMETHODIMP SetActualDataLength(LONG length) override;
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppType) override;
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP IsDiscontinuity() override;
  STDMETHODIMP SetDiscontinuity(BOOL discontinuity) override;
  STDMETHODIMP GetMediaTime(LONGLONG* start, LONGLONG* end) override;
  STDMETHODIMP SetMediaTime(LONGLONG* start, LONGLONG* end) override;
  // Partial property blocks: only the fields that lie wholly inside the
  // first size bytes are read or written.
  STDMETHODIMP GetProperties(DWORD size, BYTE* props) override;
  STDMETHODIMP SetProperties(DWORD size, const BYTE* props) override;

  // Points the sample at a new slice of memory (the allocator's job).
  HRESULT SetPointer(BYTE* buffer, LONG length);

 protected:
  friend class CBaseAllocator;
  // Everything a sample carries from one GetBuffer to the next release.
  void ResetProperties();

  DWORD m_dwFlags = 0;              // AM_SAMPLE_* bits
  DWORD m_dwTypeSpecificFlags = 0;
  LPBYTE m_pBuffer;
  LONG m_lActual;
  LONG m_cbBuffer;
  CBaseAllocator* m_pAllocator;
  CMediaSample* m_pNext = nullptr;  // the allocator's free list
  REFERENCE_TIME m_Start = 0;
  REFERENCE_TIME m_End = 0;
  LONGLONG m_MediaStart = 0;
  LONGLONG m_MediaEnd = 0;
  AM_MEDIA_TYPE* m_pMediaType = nullptr;
  DWORD m_dwStreamId = AM_STREAM_MEDIA;
  volatile LONG m_cRef = 0;
  bool m_bMediaTimeValid = false;
};
