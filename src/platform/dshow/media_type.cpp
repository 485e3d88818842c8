/*
 * Manages AM_MEDIA_TYPE structures, whose format block is COM task memory and whose pUnk holds a
 * reference. The free functions copy and release both parts, and CMediaType builds construction,
 * assignment and destruction on them. Its buffer methods keep pbFormat and cbFormat in step, and
 * the comparisons read the block only up to cbFormat bytes.
 */
#include "platform/dshow/media_type.h"

#include <cstring>

void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt) {
  if (mt.cbFormat != 0 || mt.pbFormat) CoTaskMemFree(mt.pbFormat);
  mt.cbFormat = 0;
  mt.pbFormat = nullptr;
  if (mt.pUnk) {
    mt.pUnk->Release();
    mt.pUnk = nullptr;
  }
}

void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return;
  FreeMediaType(*pmt);
  CoTaskMemFree(pmt);
}

// Overwrites dst without freeing it, so dst must own nothing on entry; Set calls FreeMediaType
// first for this reason.
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src) {
  *dst = *src;
  if (src->cbFormat != 0 && src->pbFormat) {
    dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
    if (!dst->pbFormat) {
      // dst still carries src's pUnk from the structure copy, but no reference was added yet, so
      // it is cleared to keep a later FreeMediaType from releasing it.
      dst->cbFormat = 0;
      dst->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
  } else {
    dst->pbFormat = nullptr;
    dst->cbFormat = 0;
  }
  if (dst->pUnk) dst->pUnk->AddRef();
  return S_OK;
}

AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* src) {
  auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!mt) return nullptr;
  if (FAILED(CopyMediaType(mt, src))) {
    CoTaskMemFree(mt);
    return nullptr;
  }
  return mt;
}

CMediaType::CMediaType() { InitMediaType(); }

CMediaType::CMediaType(const GUID* majorType) {
  InitMediaType();
  majortype = *majorType;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr) {
  InitMediaType();
  HRESULT hr = Set(mt);
  if (phr && FAILED(hr)) *phr = hr;
}

CMediaType::CMediaType(const CMediaType& mt, HRESULT* phr) : AM_MEDIA_TYPE() {
  InitMediaType();
  HRESULT hr = Set(mt);
  if (phr && FAILED(hr)) *phr = hr;
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt) {
  Set(mt);
  return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& mt) {
  Set(mt);
  return *this;
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& mt) {
  // Self-assignment must stop here, since the next step would free the format block about to be
  // copied.
  if (&mt == this) return S_OK;
  FreeMediaType(*this);
  HRESULT hr = CopyMediaType(this, &mt);
  // The old contents are already gone, so a failure leaves an empty default type. The assignment
  // operators drop this result; callers who need to notice must use Set.
  if (FAILED(hr)) InitMediaType();
  return hr;
}

bool CMediaType::operator==(const CMediaType& mt) const {
  return IsEqualGUID(majortype, mt.majortype) && IsEqualGUID(subtype, mt.subtype) &&
         IsEqualGUID(formattype, mt.formattype) && cbFormat == mt.cbFormat &&
         (cbFormat == 0 || memcmp(pbFormat, mt.pbFormat, cbFormat) == 0);
}

void CMediaType::SetSampleSize(ULONG size) {
  if (size == 0) {
    SetVariableSize();
  } else {
    bFixedSizeSamples = TRUE;
    lSampleSize = size;
  }
}

BOOL CMediaType::SetFormat(const BYTE* format, ULONG length) {
  if (length && !AllocFormatBuffer(length)) return FALSE;
  if (length == 0) {
    ResetFormatBuffer();
    return TRUE;
  }
  memcpy(pbFormat, format, length);
  return TRUE;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  if (cbFormat == length && pbFormat) return pbFormat;
  // Asks for at least one byte so that a length of zero still gives a non-null result. The old
  // block is freed only after this succeeds, so a failure leaves the format unchanged.
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length ? length : 1));
  if (!block) return nullptr;
  if (cbFormat != 0 || pbFormat) CoTaskMemFree(pbFormat);
  pbFormat = block;
  cbFormat = length;
  return pbFormat;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
  // Shrinking keeps the block: going from 88 to 40 bytes changes only cbFormat. Growing from 40 to
  // 88 allocates a new block, copies 40 bytes and leaves the other 48 for the caller to fill.
  if (cbFormat >= length && pbFormat) {
    cbFormat = length;
    return pbFormat;
  }
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length ? length : 1));
  if (!block) return nullptr;
  if (pbFormat) {
    memcpy(block, pbFormat, cbFormat);
    CoTaskMemFree(pbFormat);
  }
  pbFormat = block;
  cbFormat = length;
  return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
  if (cbFormat != 0 || pbFormat) CoTaskMemFree(pbFormat);
  cbFormat = 0;
  pbFormat = nullptr;
}

void CMediaType::InitMediaType() {
  memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
  bFixedSizeSamples = TRUE;
  lSampleSize = 1;
}

// GUID_NULL acts as a wildcard in partial, but not in this object. A null format type in partial
// also skips the format block; otherwise the blocks must match byte for byte.
BOOL CMediaType::MatchesPartial(const CMediaType* partial) const {
  auto field = [](const GUID& want, const GUID& have) {
    return IsEqualGUID(want, GUID_NULL) || IsEqualGUID(want, have);
  };
  if (!field(partial->majortype, majortype) || !field(partial->subtype, subtype)) return FALSE;
  if (IsEqualGUID(partial->formattype, GUID_NULL)) return TRUE;
  return IsEqualGUID(partial->formattype, formattype) && partial->cbFormat == cbFormat &&
         (cbFormat == 0 || memcmp(partial->pbFormat, pbFormat, cbFormat) == 0);
}

// The subtype is not consulted: with major and format type set, a type does not count as partial
// even if its subtype is GUID_NULL.
BOOL CMediaType::IsPartiallySpecified() const {
  return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}
