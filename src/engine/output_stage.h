// Output stage, the tail of the chain: asks the filter for an output sample,
// converts the working frame into it centred (and cropped) at the output
// size, weaves two frames into one sample for interlaced output, paints the
// bars, and hands the sample back. Markers pass through.
#pragma once

#include <cstdint>

#include "color/kacolor.h"
#include "engine/picture_convert.h"
#include "engine/scale/border_fill.h"
#include "engine/base/stage_object.h"

struct OutStage {
  KvprocEngine* engine;
  StageDeliverFn deliver;
  void* deliverContext;
  FrameRecord* pending;   // interlaced output: the sample waiting for its second field
  int32_t pendingSmaller; // its picture is smaller than the output
  KaColorContext* color;
  PictureBands bands;     // a threaded engine's stage converts each frame in bands of lines
  int32_t counter;        // +1 per frame interlaced, +2 progressive; its parity pairs frames
};

void* OutStage_Create(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext,
                      int32_t always);
void OutStage_Destroy(void* stage);
int32_t OutStage_Process(void* stage, FrameRecord* frame);
// Converts src into out at min(src, output) size, cropping a larger source
// around its centre and centring a smaller picture (which then gets out's
// rectangle). `also` runs beside the conversion's bands (see
// Picture_ConvertBands). 0, -5 (no colour context) or -3.
int32_t OutStage_Convert(OutStage* stage, const BufferDescriptor& src, const VideoFormat& srcFormat,
                         BufferDescriptor* out, const VideoFormat& outFormat, int32_t fieldMask,
                         const PictureBandWork* also = nullptr);

// An output sample of sampleWidth x sampleHeight (odd) around the even
// picture of format: the columns and lines outside it repeat the picture's
// last column and line (of the same field when interlaced).
void OutStage_ExtendOddEdges(const BufferDescriptor& desc, const VideoFormat& format,
                             int32_t sampleWidth, int32_t sampleHeight);

// An interlaced sample of which only the field of lines of writtenParity
// (0: the even lines) was written: the other field's lines become copies of
// their neighbours in it.
void OutStage_RepeatField(const BufferDescriptor& desc, const VideoFormat& format,
                          int32_t writtenParity);

// Paint everything outside desc's picture rectangle; nothing without one.
// The 32-bit bars may be painted in `bands` bands of lines on pool.
void OutStage_FillBorder32(const BufferDescriptor& desc, const VideoFormat& format, uint32_t colour,
                           ka::WorkPool* pool = nullptr, int32_t bands = 1);

// The 32-bit bars as band work of their own, to run beside a conversion
// into the same sample: prepared (false when desc has no rectangle, and
// then there is nothing to paint), then painted band by band by
// OutStage_PaintBars32Band(job, b, n) with any n.
struct OutBars32 {
  const BufferDescriptor* desc;
  BorderRect r;  // the picture, kept inside the sample
  uint32_t width, height, colour;
};
bool OutStage_PrepareBars32(const BufferDescriptor& desc, const VideoFormat& format,
                            uint32_t colour, OutBars32* job);
void OutStage_PaintBars32Band(void* job, int32_t band, int32_t count);
void OutStage_FillBorderNV12(const BufferDescriptor& desc, const VideoFormat& format, uint8_t y,
                             uint8_t u, uint8_t v);
void OutStage_FillBorderYV12(const BufferDescriptor& desc, const VideoFormat& format, uint8_t y,
                             uint8_t u, uint8_t v);
