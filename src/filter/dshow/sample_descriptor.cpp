/*
 * Turns a media sample into the descriptor the engine reads from or writes to. Both directions
 * share the buffer lookup, the length check and the plane layout; an output sample is then
 * finished, while an input sample goes on to receive its times, discontinuity and field mode. The
 * field mode depends on both the type's interlace flags and the sample's own.
 */
#include "filter/dshow/sample_descriptor.h"

#include <cstring>

#include <amvideo.h>
#include <dvdmedia.h>

#include "filter/picture_planes.h"
#include "filter/video_info.h"

namespace {

// Field mode of an input sample of an interlaced VIDEOINFOHEADER2 type.
int32_t FieldModeOf(IMediaSample* sample, DWORD interlaceFlags) {
  bool interlaced = true;
  const bool firstTop = (interlaceFlags & AMINTERLACE_Field1First) != 0;
  IMediaSample2* sample2 = nullptr;
  if (FAILED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2))) ||
      !sample2)
    return firstTop ? FIELD_TOP_FIRST : FIELD_BOTTOM_FIRST;
  // Only the first two words: the flags, nothing the sample must allocate.
  AM_SAMPLE2_PROPERTIES props = {};
  HRESULT hr = sample2->GetProperties(8, reinterpret_cast<BYTE*>(&props));
  sample2->Release();
  const DWORD f = SUCCEEDED(hr) ? props.dwTypeSpecificFlags : 0;
  // The weave flag counts in bob-or-weave mode alone; in other display modes the picture stays
  // interlaced whatever the sample says.
  if ((interlaceFlags & AMINTERLACE_DisplayModeMask) == AMINTERLACE_DisplayModeBobOrWeave)
    interlaced = (f & kVideoFlagWeave) == 0;
  // Tested before the progressive case, so a sample flagged both weave and repeat-field reports
  // FIELD_REPEAT.
  if (f & kVideoFlagRepeatField) return FIELD_REPEAT;
  if (!interlaced) return FIELD_PROGRESSIVE;
  return (f & kVideoFlagField1First) ? FIELD_TOP_FIRST : FIELD_BOTTOM_FIRST;
}

}  // namespace

bool FillBufferDescriptor(BufferDescriptor* desc, IMediaSample* sample, const AM_MEDIA_TYPE* type,
                          bool isInput, int32_t cropX, int32_t cropY) {
  if (!desc || !sample || !type) return false;
  if (isInput) std::memset(desc, 0, sizeof *desc);
  desc->sample = sample;
  BYTE* buffer = nullptr;
  if (FAILED(sample->GetPointer(&buffer)) || !buffer) return false;
  // The input's data are what upstream wrote; the output may be filled whole.
  LONG bytes = isInput ? sample->GetActualDataLength() : sample->GetSize();
  const LONG size = sample->GetSize();
  // Should a sample report more data than its buffer holds, the smaller figure bounds the plane
  // check.
  if (bytes > size) bytes = size;
  if (bytes <= 0) return false;
  size_t pictureBytes = 0;
  if (!FillPicturePlanes(desc, buffer, size_t(bytes), type, isInput, cropX, cropY, &pictureBytes))
    return false;
  if (!isInput) {
    // What the engine will write is what goes downstream.
    sample->SetActualDataLength(LONG(pictureBytes));
    return true;
  }

  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT timed = sample->GetTime(&start, &stop);
  if (SUCCEEDED(timed)) {
    desc->startTime = RefTimeToTick27(start);
    desc->flags |= BUFFER_START_VALID;
    // S_OK means both times are set; another success code comes with a start alone, so stop is not
    // used. A 40 ms duration, 400000 units, becomes 1080000 ticks.
    if (timed == S_OK) {
      desc->duration = RefTimeToTick27(stop - start);
      desc->flags |= BUFFER_DURATION_VALID;
    }
  }
  if (sample->IsDiscontinuity() == S_OK) desc->flags |= BUFFER_DISCONTINUITY;
  desc->flags |= BUFFER_FIELD_MODE_VALID;
  desc->fieldMode = FIELD_PROGRESSIVE;

  VideoInfoView view;
  if (ViewVideoInfo(type, &view) && view.vih2 &&
      (view.vih2->dwInterlaceFlags & AMINTERLACE_IsInterlaced))
    desc->fieldMode = FieldModeOf(sample, view.vih2->dwInterlaceFlags);
  return true;
}
