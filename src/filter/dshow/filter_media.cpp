// The filter's media types: the input types it accepts, the one output type
// the configuration describes, buffer sizes, and stamping output samples.
#include <algorithm>

#include "filter/auto_config.h"
#include "filter/dshow/filter.h"
#include "filter/dshow/filter_log.h"
#include "filter/dshow/sample_descriptor.h"
#include "filter/input_format.h"
#include "filter/media_subtypes.h"
#include "filter/output_media_type.h"

HRESULT CFilter::CheckInputType(const CMediaType* in) {
  if (!in) return E_POINTER;
  int pixelCode = 0;
  if (!IsEqualGUID(in->majortype, MEDIATYPE_Video) ||
      !LookupSubtypePixelCode(in->subtype, &pixelCode) || !in->pbFormat)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const bool vih = IsEqualGUID(in->formattype, FORMAT_VideoInfo) &&
                   in->cbFormat >= sizeof(VIDEOINFOHEADER);
  const bool vih2 = IsEqualGUID(in->formattype, FORMAT_VideoInfo2) &&
                    in->cbFormat >= sizeof(VIDEOINFOHEADER2);
  if (!vih && !vih2) return VFW_E_TYPE_NOT_ACCEPTED;
  // A block whose header does not fit it, or a picture too large to
  // address, would leave the engine without an input format later on.
  VideoFormat format;
  int32_t cropX, cropY;
  if (FAILED(BuildInputFormat(&format, in, nullptr, &cropX, &cropY)))
    return VFW_E_TYPE_NOT_ACCEPTED;
  // A picture the engine cannot take would connect and then fail every
  // sample: refuse it while the upstream filter can still offer another.
  if (Kvproc_ValidateFormat(&format) != 0) {
    LogRefusedPicture("input picture", format);
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // So would a crop of the configuration that leaves too little of it.
  {
    CAutoLock lock(&m_csConfig);
    BuildInputFormat(&format, in, &m_ConfigDocument, &cropX, &cropY);
  }
  if (Kvproc_ValidateFormat(&format) != 0) {
    LogRefusedPicture("input picture cropped by the configuration to", format);
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  return S_OK;
}

// The engine always produces the configured output, whatever the input.
HRESULT CFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
  return in && out ? S_OK : E_POINTER;
}

HRESULT CFilter::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!type) return E_POINTER;
  CMediaType offer;
  {
    CAutoLock lock(&m_csConfig);
    BuildOutputMediaType(&offer, m_ConfigDocument);
  }
  return type->Set(offer);
}

HRESULT CFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type) {
  if (direction == PINDIR_OUTPUT) return S_OK;
  if (!type) return E_POINTER;
  {
    CAutoLock lock(&m_csConfig);
    if (m_Engine) {
      // While streaming, a format the engine refuses must leave everything as
      // it was: samples go on being described with the type the engine has.
      VideoFormat candidate = {};
      int32_t cropX = 0, cropY = 0;
      if (FAILED(BuildInputFormat(&candidate, type, &m_ConfigDocument, &cropX, &cropY)) ||
          Kvproc_ValidateFormat(&candidate) != 0) {
        FilterSampleLog("input format %dx%d, pixel code %d refused while streaming",
                        candidate.width, candidate.height, candidate.pixelCode);
        return E_FAIL;
      }
    }
    if (m_AutoConfigure && IsStopped()) DefaultXMLFromMediaType(&m_ConfigDocument, type);
    if (FAILED(m_InputType.Set(*type))) return E_OUTOFMEMORY;
    RebuildInputFormatLocked();
    if (!m_Engine) return S_OK;
    m_FormatPending = true;
  }
  // On the streaming thread (a type carried by a sample) the engine takes the
  // format now, before the sample is described; otherwise at the next sample.
  if (OnStreamingThread()) return RunPendingEngineWork();
  return S_OK;
}

void CFilter::RebuildInputFormatLocked() {
  BuildInputFormat(&m_InputFormat, &m_InputType, &m_ConfigDocument, &m_CropX, &m_CropY);
}

HRESULT CFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) {
  if (!allocator || !props) return E_POINTER;
  props->cBuffers = std::max<LONG>(props->cBuffers, m_BufferCounts.outputWanted);
  props->cbBuffer = LONG(m_pOutput->CurrentMediaType().GetSampleSize());
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = allocator->SetProperties(props, &actual);
  if (FAILED(hr)) return hr;
  const LONG fewest = std::max<LONG>(props->cBuffers, m_BufferCounts.outputMin);
  return actual.cBuffers >= fewest && actual.cbBuffer >= props->cbBuffer ? S_OK : E_FAIL;
}

IMediaSample* CFilter::AllocOutputSample(const BufferDescriptor* desc, HRESULT* failure) {
  if (!desc) return nullptr;
  IMediaSample* sample = nullptr;
  const HRESULT got = m_pOutput->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (got != S_OK || !sample) {
    if (sample) sample->Release();
    if (failure) *failure = FAILED(got) ? got : E_FAIL;
    return nullptr;
  }
  // A format change asked for by the downstream filter.
  AM_MEDIA_TYPE* changed = nullptr;
  if (sample->GetMediaType(&changed) == S_OK && changed) {
    CMediaType type;
    HRESULT hr = type.Set(*changed);
    DeleteMediaType(changed);
    if (SUCCEEDED(hr)) hr = m_pOutput->SetMediaType(&type);
    if (FAILED(hr)) {
      sample->Release();
      if (failure) *failure = hr;
      return nullptr;
    }
  }

  const bool timed = (desc->flags & BUFFER_START_VALID) != 0;
  REFERENCE_TIME start = timed ? Tick27ToRefTime(desc->startTime) : 0;
  if (!timed) {
    sample->SetTime(nullptr, nullptr);
  } else if (desc->flags & BUFFER_DURATION_VALID) {
    REFERENCE_TIME stop = start + Tick27ToRefTime(desc->duration);
    sample->SetTime(&start, &stop);
  } else {
    sample->SetTime(&start, nullptr);
  }
  sample->SetPreroll(timed && start < 0);
  sample->SetMediaTime(nullptr, nullptr);
  sample->SetDiscontinuity((desc->flags & BUFFER_DISCONTINUITY) != 0);
  sample->SetSyncPoint(TRUE);

  const CMediaType& type = m_pOutput->CurrentMediaType();
  if (IsEqualGUID(type.formattype, FORMAT_VideoInfo2) && type.pbFormat &&
      type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    auto* vih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
    IMediaSample2* sample2 = nullptr;
    if ((vih2->dwInterlaceFlags & AMINTERLACE_DisplayModeMask) ==
            AMINTERLACE_DisplayModeBobOrWeave &&
        SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2))) &&
        sample2) {
      DWORD flags = kVideoFlagWeave;
      if (desc->flags & BUFFER_FIELD_MODE_VALID) {
        if (desc->fieldMode == FIELD_TOP_FIRST) flags = kVideoFlagField1First;
        else if (desc->fieldMode == FIELD_BOTTOM_FIRST) flags = 0;
      }
      AM_SAMPLE2_PROPERTIES props = {};
      props.cbData = 8;
      props.dwTypeSpecificFlags = flags;
      sample2->SetProperties(8, reinterpret_cast<const BYTE*>(&props));
      sample2->Release();
    }
  }

  ISamplePictureRect* rectSink = nullptr;
  if (SUCCEEDED(sample->QueryInterface(IID_ISamplePictureRect,
                                       reinterpret_cast<void**>(&rectSink))) &&
      rectSink) {
    KaPictureRect rect = {0, 0, 0, 0};
    if (desc->flags & BUFFER_RECT_VALID)
      rect = {desc->rectX, desc->rectY, desc->rectX + desc->rectWidth,
              desc->rectY + desc->rectHeight};
    rectSink->SetPictureRect(&rect);
    rectSink->Release();
  }
  return sample;
}
