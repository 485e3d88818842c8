// A pass-through filter that declares its input interlaced.
//
// AVI files have no way to say that their frames hold two fields, so the AVI
// splitter always offers a progressive VIDEOINFOHEADER. Placed behind the
// splitter, this filter offers the same pictures as a VIDEOINFOHEADER2 with
// the interlace flags, and stamps the field order on every sample, so the
// filter after it deinterlaces them.
#pragma once

#include "platform/dshow/streams.h"

class CInterlaceTagger : public CTransformFilter {
 public:
  // top_first: the first field in time is the top one.
  CInterlaceTagger(bool top_first, HRESULT* phr);

  HRESULT CheckInputType(const CMediaType* in) override;
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

 private:
  const bool top_first_;
};
