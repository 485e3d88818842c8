/*
 * Implements a pooled media sample: a buffer pointer, lengths, times and flags over memory that it
 * does not free. Bits in m_dwFlags say whether the stored stream times and media type are valid,
 * while the media times have a separate bool. The single accessors and the block calls
 * GetProperties and SetProperties work on the same fields, so a change made through one is seen
 * through the other. Release passes an unused sample to its allocator, and ResetProperties clears
 * what one use would leave for the next.
 */
#include "platform/dshow/media_sample.h"

#include <cstddef>
#include <cstring>

#include "platform/dshow/allocator.h"
#include "platform/dshow/media_type.h"

CMediaSample::CMediaSample(LPCTSTR, CBaseAllocator* allocator, HRESULT* phr, LPBYTE buffer,
                           LONG length)
    : m_pBuffer(buffer), m_lActual(length), m_cbBuffer(length), m_pAllocator(allocator) {
  if (length < 0 && phr) *phr = VFW_E_BUFFER_OVERFLOW;
}

CMediaSample::~CMediaSample() {
  if (m_pMediaType) DeleteMediaType(m_pMediaType);
}

STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IMediaSample) ||
      IsEqualGUID(riid, IID_IMediaSample2)) {
    *ppv = static_cast<IMediaSample2*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CMediaSample::Release() {
  LONG n = InterlockedDecrement(&m_cRef);
  if (n == 0) {
    // The allocator owns the sample; the last reference only gives it back.
    m_pAllocator->ReleaseBuffer(this);
  }
  // Uses the local count, since after ReleaseBuffer the sample may already be in use again and
  // m_cRef may have changed.
  return static_cast<ULONG>(n);
}

// The old times need no clearing: with m_dwFlags at zero and m_bMediaTimeValid false, GetTime and
// GetMediaTime refuse to return them. The data length goes back to the full buffer size.
void CMediaSample::ResetProperties() {
  m_dwFlags = 0;
  m_dwTypeSpecificFlags = 0;
  m_dwStreamId = AM_STREAM_MEDIA;
  m_bMediaTimeValid = false;
  m_lActual = m_cbBuffer;
  if (m_pMediaType) {
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
  }
}

// Replaces only the pointer and both lengths; flags, times and type stay as they were, and the old
// buffer is not freed here.
HRESULT CMediaSample::SetPointer(BYTE* buffer, LONG length) {
  if (length < 0) return VFW_E_BUFFER_OVERFLOW;
  m_pBuffer = buffer;
  m_cbBuffer = length;
  m_lActual = length;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** ppBuffer) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = m_pBuffer;
  return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetSize() { return m_cbBuffer; }

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  if (!start || !end) return E_POINTER;
  if (!(m_dwFlags & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = m_Start;
  if (m_dwFlags & AM_SAMPLE_STOPVALID) {
    *end = m_End;
    return S_OK;
  }
  // Without a stop time the caller gets a usable guess one unit later.
  *end = m_Start + 1;
  // A success code other than S_OK, so callers can tell a guessed stop from a real one: a start of
  // 1000 alone gives 1000 and 1001.
  return VFW_S_NO_STOP_TIME;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  // Both bits are dropped first, so a call with a start but no end cannot leave an older stop time
  // marked valid.
  m_dwFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
  if (!start) return S_OK;  // clears both times
  m_Start = *start;
  m_dwFlags |= AM_SAMPLE_TIMEVALID;
  if (end) {
    m_End = *end;
    m_dwFlags |= AM_SAMPLE_STOPVALID;
  }
  return S_OK;
}

namespace {
// S_FALSE means "no" but is still a success code, so callers must compare with S_OK instead of
// using SUCCEEDED.
HRESULT FlagResult(DWORD flags, DWORD bit) { return (flags & bit) ? S_OK : S_FALSE; }
void SetFlag(DWORD& flags, DWORD bit, BOOL on) {
  if (on) flags |= bit; else flags &= ~bit;
}
}  // namespace

STDMETHODIMP CMediaSample::IsSyncPoint() { return FlagResult(m_dwFlags, AM_SAMPLE_SPLICEPOINT); }
STDMETHODIMP CMediaSample::SetSyncPoint(BOOL sync) {
  SetFlag(m_dwFlags, AM_SAMPLE_SPLICEPOINT, sync);
  return S_OK;
}
STDMETHODIMP CMediaSample::IsPreroll() { return FlagResult(m_dwFlags, AM_SAMPLE_PREROLL); }
STDMETHODIMP CMediaSample::SetPreroll(BOOL preroll) {
  SetFlag(m_dwFlags, AM_SAMPLE_PREROLL, preroll);
  return S_OK;
}
STDMETHODIMP CMediaSample::IsDiscontinuity() {
  return FlagResult(m_dwFlags, AM_SAMPLE_DATADISCONTINUITY);
}
STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL discontinuity) {
  SetFlag(m_dwFlags, AM_SAMPLE_DATADISCONTINUITY, discontinuity);
  return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetActualDataLength() { return m_lActual; }

STDMETHODIMP CMediaSample::SetActualDataLength(LONG length) {
  // Both ends of the range are allowed: with a 4096 byte buffer, 0 and 4096 pass, while 4097 fails
  // and keeps the old length.
  if (length < 0 || length > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  m_lActual = length;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppType) {
  if (!ppType) return E_POINTER;
  // The bit and the pointer are both tested because SetProperties can clear the bit and leave the
  // old type stored.
  if (!(m_dwFlags & AM_SAMPLE_TYPECHANGED) || !m_pMediaType) {
    *ppType = nullptr;
    return S_FALSE;
  }
  *ppType = CreateMediaType(m_pMediaType);
  // The caller receives its own copy and must free it with DeleteMediaType.
  return *ppType ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
  if (m_pMediaType) {
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
  }
  if (!type) {
    m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
    return S_OK;
  }
  m_pMediaType = CreateMediaType(type);
  if (!m_pMediaType) {
    m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
    return E_OUTOFMEMORY;
  }
  m_dwFlags |= AM_SAMPLE_TYPECHANGED;
  return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
  if (!start || !end) return E_POINTER;
  if (!m_bMediaTimeValid) return VFW_E_MEDIA_TIME_NOT_SET;
  *start = m_MediaStart;
  *end = m_MediaEnd;
  return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
  // Two nulls clear the media time, while a single null is an error that leaves the stored values
  // unchanged.
  if (!start && !end) {
    m_bMediaTimeValid = false;
    return S_OK;
  }
  if (!start || !end) return E_POINTER;
  m_MediaStart = *start;
  m_MediaEnd = *end;
  m_bMediaTimeValid = true;
  return S_OK;
}

namespace {
// True when the field [offset, offset + width) lies inside a block of size bytes.
constexpr bool Covers(DWORD size, size_t offset, size_t width) { return size >= offset + width; }
#define KA_FIELD(f) offsetof(AM_SAMPLE2_PROPERTIES, f), sizeof(AM_SAMPLE2_PROPERTIES::f)
}  // namespace

STDMETHODIMP CMediaSample::GetProperties(DWORD size, BYTE* props) {
  if (size == 0) return S_OK;
  if (!props) return E_POINTER;
  AM_SAMPLE2_PROPERTIES all = {};
  // A larger request is cut to the size of the structure, and cbData records how many bytes are
  // copied.
  all.cbData = size < sizeof(all) ? size : sizeof(all);
  all.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
  all.dwSampleFlags = m_dwFlags;
  all.lActual = m_lActual;
  all.tStart = m_Start;
  all.tStop = m_End;
  all.dwStreamId = m_dwStreamId;
  // The type stays owned by the sample; callers of the full block only read it.
  all.pMediaType = (m_dwFlags & AM_SAMPLE_TYPECHANGED) ? m_pMediaType : nullptr;
  all.pbBuffer = m_pBuffer;
  all.cbBuffer = m_cbBuffer;
  memcpy(props, &all, all.cbData);
  return S_OK;
}

STDMETHODIMP CMediaSample::SetProperties(DWORD size, const BYTE* props) {
  if (size == 0) return S_OK;
  if (!props) return E_POINTER;
  if (size > sizeof(AM_SAMPLE2_PROPERTIES)) return E_INVALIDARG;
  // Fields beyond the supplied bytes stay zero here, so each one is tested with Covers before use.
  // With a size of 12, dwSampleFlags ends at byte 12 and is applied, but lActual ends at byte 16
  // and is left alone.
  AM_SAMPLE2_PROPERTIES in = {};
  memcpy(&in, props, size);
  // The block must describe itself; a size that disagrees with it is refused
  // rather than half applied.
  if (Covers(size, KA_FIELD(cbData)) && in.cbData != size) return E_INVALIDARG;
  // The buffer belongs to the allocator and cannot be moved through here.
  if (Covers(size, KA_FIELD(pbBuffer)) && in.pbBuffer != m_pBuffer) return E_INVALIDARG;
  if (Covers(size, KA_FIELD(cbBuffer)) && in.cbBuffer != m_cbBuffer) return E_INVALIDARG;
  // The last check before the first write: a block refused up to this point leaves the sample
  // unchanged.
  if (Covers(size, KA_FIELD(lActual)) && (in.lActual < 0 || in.lActual > m_cbBuffer))
    return VFW_E_BUFFER_OVERFLOW;

  if (Covers(size, KA_FIELD(pMediaType)) && (in.dwSampleFlags & AM_SAMPLE_TYPECHANGED)) {
    HRESULT hr = SetMediaType(in.pMediaType);
    if (FAILED(hr)) return hr;
  }
  if (Covers(size, KA_FIELD(dwTypeSpecificFlags))) m_dwTypeSpecificFlags = in.dwTypeSpecificFlags;
  if (Covers(size, KA_FIELD(dwSampleFlags))) {
    // A type can only be flagged together with the type itself.
    DWORD typeBit = Covers(size, KA_FIELD(pMediaType)) ? (in.dwSampleFlags & AM_SAMPLE_TYPECHANGED)
                                                       : (m_dwFlags & AM_SAMPLE_TYPECHANGED);
    // The type bit survives only while a type is stored. If the block is too short to reach
    // pMediaType, the sample's current bit is kept and the one in the block is ignored.
    m_dwFlags = (in.dwSampleFlags & ~AM_SAMPLE_TYPECHANGED) | (m_pMediaType ? typeBit : 0);
  }
  if (Covers(size, KA_FIELD(lActual))) m_lActual = in.lActual;
  // Stored without looking at the valid bits; GetTime consults those when the times are read.
  if (Covers(size, KA_FIELD(tStart))) m_Start = in.tStart;
  if (Covers(size, KA_FIELD(tStop))) m_End = in.tStop;
  if (Covers(size, KA_FIELD(dwStreamId))) m_dwStreamId = in.dwStreamId;
  return S_OK;
}
