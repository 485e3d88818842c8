// AM_MEDIA_TYPE with ownership: CMediaType deep-copies its format block and
// its IUnknown, and frees both when it goes. The free functions handle media
// types whose memory came from CoTaskMemAlloc (those handed across COM).
#pragma once

#include <windows.h>
#include <strmif.h>

class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  explicit CMediaType(const GUID* majorType);
  CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr = nullptr);
  CMediaType(const CMediaType& mt, HRESULT* phr = nullptr);
  ~CMediaType();

  CMediaType& operator=(const AM_MEDIA_TYPE& mt);
  CMediaType& operator=(const CMediaType& mt);
  bool operator==(const CMediaType& mt) const;
  bool operator!=(const CMediaType& mt) const { return !(*this == mt); }

  // A deep copy; on failure (out of memory) this type is left empty.
  HRESULT Set(const AM_MEDIA_TYPE& mt);
  HRESULT Set(const CMediaType& mt) { return Set(static_cast<const AM_MEDIA_TYPE&>(mt)); }
  BOOL IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }

  const GUID* Type() const { return &majortype; }
  const GUID* Subtype() const { return &subtype; }
  const GUID* FormatType() const { return &formattype; }
  BYTE* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  ULONG GetSampleSize() const { return bFixedSizeSamples ? lSampleSize : 0; }
  BOOL IsFixedSize() const { return bFixedSizeSamples; }
  BOOL IsTemporalCompressed() const { return bTemporalCompression; }

  void SetType(const GUID* type) { majortype = *type; }
  void SetSubtype(const GUID* type) { subtype = *type; }
  void SetFormatType(const GUID* type) { formattype = *type; }
  void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }
  // A size of 0 makes the samples variable-size.
  void SetSampleSize(ULONG size);
  void SetVariableSize() { bFixedSizeSamples = FALSE; lSampleSize = 0; }
  // Copies length bytes into an owned format block; FALSE when out of memory.
  BOOL SetFormat(const BYTE* format, ULONG length);
  // A format block of exactly the given size (the old one is kept when it
  // has that size already); null when out of memory. Realloc keeps content.
  BYTE* AllocFormatBuffer(ULONG length);
  BYTE* ReallocFormatBuffer(ULONG length);
  void ResetFormatBuffer();
  // Back to the empty type: no format, fixed samples of 1 byte.
  void InitMediaType();
  // GUID_NULL fields of this type match anything in the other.
  BOOL MatchesPartial(const CMediaType* partial) const;
  BOOL IsPartiallySpecified() const;
};

// Frees the format block and the IUnknown of a type, not the type itself.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a type that was allocated with CoTaskMemAlloc, with its contents.
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt);
// A CoTaskMemAlloc'ed deep copy, or null when out of memory.
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* src);
// Deep copy into an uninitialised target; E_OUTOFMEMORY leaves it empty.
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);
