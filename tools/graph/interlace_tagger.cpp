/*
 * Copies video samples unchanged while rewriting their description from VIDEOINFOHEADER to
 * VIDEOINFOHEADER2. The CTransformFilter base drives the methods: CheckInputType judges the input,
 * GetMediaType and CheckTransform settle the output type, DecideBufferSize sizes the buffers, and
 * Transform then runs for each sample. The field order fixed at construction goes into both the
 * media type and the sample flags, so the two agree.
 */
#include "graph/interlace_tagger.h"

#include <dvdmedia.h>

#include <cstddef>
#include <cstring>

#include "platform/dshow/video_sample_flags.h"

namespace {

// {8F3A4D2E-6B1C-4E7A-9C55-2D0B7E61A4F3}: a class id of our own; the tagger
// is created directly, never through COM.
const CLSID kClsidInterlaceTagger = {0x8f3a4d2e, 0x6b1c, 0x4e7a, {0x9c, 0x55, 0x2d, 0x0b, 0x7e, 0x61, 0xa4, 0xf3}};

// The length is checked before the cast. The result points into the type's own format block and is
// valid as long as that block is.
const VIDEOINFOHEADER* VideoInfo(const CMediaType* type) {
  if (!IsEqualGUID(*type->Type(), MEDIATYPE_Video) ||
      !IsEqualGUID(*type->FormatType(), FORMAT_VideoInfo) || type->FormatLength() < sizeof(VIDEOINFOHEADER))
    return nullptr;
  return reinterpret_cast<const VIDEOINFOHEADER*>(type->Format());
}

}  // namespace

CInterlaceTagger::CInterlaceTagger(bool top_first, HRESULT*)
    : CTransformFilter(TEXT("Interlace tagger"), nullptr, kClsidInterlaceTagger), top_first_(top_first) {}

HRESULT CInterlaceTagger::CheckInputType(const CMediaType* in) {
  return VideoInfo(in) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CInterlaceTagger::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  const CMediaType& in = m_pInput->CurrentMediaType();
  const VIDEOINFOHEADER* vih = VideoInfo(&in);
  if (!vih) return E_UNEXPECTED;
  HRESULT hr = type->Set(in);
  if (FAILED(hr)) return hr;
  // The colour table, if any, follows the bitmap header in both layouts.
  const ULONG tail = in.FormatLength() - ULONG(offsetof(VIDEOINFOHEADER, bmiHeader));
  BYTE* block = type->AllocFormatBuffer(ULONG(offsetof(VIDEOINFOHEADER2, bmiHeader)) + tail);
  if (!block) return E_OUTOFMEMORY;
  std::memset(block, 0, offsetof(VIDEOINFOHEADER2, bmiHeader));
  auto* vih2 = reinterpret_cast<VIDEOINFOHEADER2*>(block);
  vih2->rcSource = vih->rcSource;
  vih2->rcTarget = vih->rcTarget;
  vih2->dwBitRate = vih->dwBitRate;
  vih2->dwBitErrorRate = vih->dwBitErrorRate;
  vih2->AvgTimePerFrame = vih->AvgTimePerFrame;
  vih2->dwInterlaceFlags = AMINTERLACE_IsInterlaced | AMINTERLACE_DisplayModeBobOrWeave |
                           (top_first_ ? AMINTERLACE_Field1First : 0);
  // Width to height as the picture's aspect means square pixels: 720x576 gives 720:576. A negative
  // height marks a top-down picture, so its sign is dropped.
  vih2->dwPictAspectRatioX = DWORD(vih->bmiHeader.biWidth);
  vih2->dwPictAspectRatioY = DWORD(vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight);
  std::memcpy(&vih2->bmiHeader, &vih->bmiHeader, tail);
  type->SetFormatType(&FORMAT_VideoInfo2);
  return S_OK;
}

HRESULT CInterlaceTagger::CheckTransform(const CMediaType* in, const CMediaType* out) {
  // The subtypes must match because Transform copies bytes and converts nothing.
  if (!VideoInfo(in) || !IsEqualGUID(*out->FormatType(), FORMAT_VideoInfo2) ||
      !IsEqualGUID(*in->Subtype(), *out->Subtype()))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CInterlaceTagger::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  const CMediaType& in = m_pInput->CurrentMediaType();
  const VIDEOINFOHEADER* vih = VideoInfo(&in);
  if (!vih) return E_UNEXPECTED;
  if (props->cBuffers < 2) props->cBuffers = 2;
  // biSizeImage may be 0 for uncompressed RGB; the type's sample size then stands in. The caller's
  // larger requests are kept.
  const LONG size = LONG(vih->bmiHeader.biSizeImage ? vih->bmiHeader.biSizeImage : in.GetSampleSize());
  if (size <= 0) return E_FAIL;
  if (props->cbBuffer < size) props->cbBuffer = size;
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = allocator->SetProperties(props, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties can succeed and still grant less than was asked, so the actual size decides.
  return actual.cbBuffer >= size ? S_OK : E_FAIL;
}

HRESULT CInterlaceTagger::Transform(IMediaSample* in, IMediaSample* out) {
  BYTE *src = nullptr, *dst = nullptr;
  if (FAILED(in->GetPointer(&src)) || FAILED(out->GetPointer(&dst))) return E_POINTER;
  const long n = in->GetActualDataLength();
  if (n < 0 || n > out->GetSize()) return E_FAIL;
  std::memcpy(dst, src, size_t(n));
  out->SetActualDataLength(n);
  IMediaSample2* sample2 = nullptr;
  if (SUCCEEDED(out->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)))) {
    AM_SAMPLE2_PROPERTIES props = {};
    // All properties are read first and written back, so that the times and other flags already on
    // the sample survive. A sample without IMediaSample2 still passes, without the field flags.
    if (SUCCEEDED(sample2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props)))) {
      props.dwTypeSpecificFlags = kVideoFlagInterleavedFrame | (top_first_ ? kVideoFlagField1First : 0);
      sample2->SetProperties(sizeof props, reinterpret_cast<BYTE*>(&props));
    }
    sample2->Release();
  }
  return S_OK;
}
