#include "engine/output_stage.h"

#include <cstddef>
#include <cstdlib>

#include "engine/base/frame_record.h"
#include "engine/picture_convert.h"
#include "engine/scale/scale_geometry.h"
#include "engine/base/stage_failure.h"
#include "engine/stage_chain.h"

namespace {

const StageDescriptor kOutput = {OutStage_Create, OutStage_Destroy, OutStage_Process, nullptr,
                                 nullptr};

bool IsInterlaced(const VideoFormat& f) {
  return f.fieldOrder == FIELD_TOP_FIRST || f.fieldOrder == FIELD_BOTTOM_FIRST;
}

int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

int32_t CentreOffset(int32_t outer, int32_t inner) {
  return outer > inner ? int32_t(ScaleRule_CentreOffset(uint32_t(outer), uint32_t(inner))) : 0;
}

// Bytes per luma pixel and per chroma sample of an output format, for moving
// plane pointers to the picture's corner.
struct PixelBytes {
  int32_t luma, chroma;
};

PixelBytes BytesOf(int32_t code) {
  switch (code) {
    case PIXEL_YUY2: case PIXEL_UYVY: case PIXEL_RGB565: case PIXEL_HDYC: case PIXEL_RGB555:
      return {2, 0};
    case PIXEL_YV12: case PIXEL_IYUV: case PIXEL_I420: return {1, 1};
    case PIXEL_NV12: return {1, 2};
    case PIXEL_RGB32: case PIXEL_ARGB32: return {4, 0};
    case PIXEL_RGB24: return {3, 0};
    case PIXEL_GREY8: return {1, 0};
    default: return {0, 0};
  }
}

uint8_t* Advance(uint8_t* p, ptrdiff_t bytes) { return p ? p + bytes : p; }

// The fourth byte of every RGB32 output pixel, picture and bars alike.
constexpr uint32_t kOpaque32 = 0xFF000000u;

// Which lines a frame writes into an interlaced sample: the earlier frame of
// a pair the first field in time, the later one the other field.
int32_t FieldMaskFor(int32_t counter, int32_t fieldOrder) {
  const bool topField = ((counter & 1) == 0) == (fieldOrder == FIELD_TOP_FIRST);
  return topField ? KACOLOR_KEEP_ODD_LINES : KACOLOR_KEEP_EVEN_LINES;
}

// The colour of the 32-bit bars; false for the other outputs.
bool Bars32Colour(const KvprocEngine* e, uint32_t* colour) {
  const uint32_t chosen = e->config.borderOn != 0 ? e->config.borderColor : 0;
  switch (e->output.format.pixelCode) {
    case PIXEL_RGB32:
      // Opaque like the picture inside, so that a reader taking the fourth
      // byte as alpha sees no transparent picture between opaque bars.
      *colour = chosen | kOpaque32;
      return true;
    case PIXEL_ARGB32:
      *colour = chosen;
      return true;
    default:
      return false;
  }
}

void PaintBars(OutStage* stage, FrameRecord* sample, bool pictureSmaller) {
  const KvprocEngine* e = stage->engine;
  const VideoFormat& out = e->output.format;
  const bool on = e->config.borderOn != 0;
  uint32_t colour = 0;
  switch (out.pixelCode) {
    case PIXEL_RGB32:
    case PIXEL_ARGB32:
      Bars32Colour(e, &colour);
      OutStage_FillBorder32(sample->desc, out, colour, stage->bands.pool, stage->bands.count);
      break;
    case PIXEL_YV12:
      if (pictureSmaller)
        OutStage_FillBorderYV12(sample->desc, out, on ? e->borderY : 16, on ? e->borderU : 128,
                                on ? e->borderV : 128);
      break;
    case PIXEL_NV12:
      if (pictureSmaller)
        OutStage_FillBorderNV12(sample->desc, out, on ? e->borderY : 16, on ? e->borderU : 128,
                                on ? e->borderV : 128);
      break;
    default:
      break;
  }
}

// The pending sample, complete, with its bars and odd edges, handed on.
void DeliverPending(OutStage* stage, bool pictureSmaller, bool barsPainted) {
  FrameRecord* sample = stage->pending;
  stage->pending = nullptr;
  if (!Frame_IsDropped(sample)) {
    if (!barsPainted) PaintBars(stage, sample, pictureSmaller);
    OutStage_ExtendOddEdges(sample->desc, stage->engine->output.format, stage->engine->sampleWidth,
                            stage->engine->sampleHeight);
  }
  stage->deliver(stage->deliverContext, sample);
}

// At the end of the stream (or before a drain) a sample still waiting for
// its second field goes out with its one field in both: the last picture is
// shown rather than lost.
void DeliverLoneField(OutStage* stage) {
  if (!stage->pending) return;
  const VideoFormat& out = stage->engine->output.format;
  if (!Frame_IsDropped(stage->pending) && stage->pending->desc.plane0) {
    // The sample was opened by the first frame of a pair, counter even.
    const int32_t writtenParity = FieldMaskFor(0, out.fieldOrder) == KACOLOR_KEEP_ODD_LINES ? 0 : 1;
    OutStage_RepeatField(stage->pending->desc, out, writtenParity);
  }
  DeliverPending(stage, stage->pendingSmaller != 0, false);
}

void DropPending(OutStage* stage) {
  if (!stage->pending) return;
  Frame_SetDropped(stage->pending);
  Frame_Release(stage->pending);
  stage->pending = nullptr;
}

// Opens the output sample that frame F starts; null when the filter has none
// (the engine then holds the delivery error).
FrameRecord* OpenSample(OutStage* stage, const FrameRecord* frame, int32_t counter) {
  const VideoFormat& out = stage->engine->output.format;
  const int32_t w = frame->format->width, h = frame->format->height;
  BufferDescriptor d = frame->desc;
  // The filter fills in its own sample and planes; a filter that leaves them
  // must not be taken to have handed us the working frame's buffer.
  d.sample = nullptr;
  d.plane0 = d.plane1 = d.plane2 = nullptr;
  d.lumaPitch = d.chromaPitch = 0;
  if (IsInterlaced(out)) d.duration *= 2;
  d.flags |= BUFFER_FIELD_MODE_VALID;
  d.fieldMode = out.fieldOrder;
  if (w < out.width || h < out.height) {
    d.rectX = CentreOffset(out.width, w);
    d.rectY = CentreOffset(out.height, h);
    d.rectWidth = Min(w, out.width);
    d.rectHeight = Min(h, out.height);
    d.flags |= BUFFER_RECT_VALID;
  }
  FrameRecord* sample =
      Frame_NewExternal(stage->engine, FRAME_OUTPUT_SAMPLE, &d, &stage->engine->output, nullptr);
  if (!sample) return nullptr;
  sample->annotations = frame->annotations;
  // Opened by the second frame of a pair (its first was dropped): one field
  // would be stale, so the sample goes back unshown.
  if (IsInterlaced(out) && (counter & 1)) Frame_SetDropped(sample);
  return sample;
}

}  // namespace

void* OutStage_Create(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext, int32_t) {
  return StageState_New<OutStage>(engine, deliver, deliverContext);
}

void OutStage_Destroy(void* handle) {
  OutStage* stage = static_cast<OutStage*>(handle);
  if (!stage) return;
  OutStage_Process(stage, nullptr);
  PictureBands_Destroy(&stage->bands);
  KaColor_Destroy(stage->color);
  std::free(stage);
}

int32_t OutStage_Convert(OutStage* stage, const BufferDescriptor& src, const VideoFormat& srcFormat,
                         BufferDescriptor* out, const VideoFormat& outFormat, int32_t fieldMask,
                         const PictureBandWork* also) {
  const int32_t w = srcFormat.width, h = srcFormat.height;
  const int32_t W = outFormat.width, H = outFormat.height;
  const int32_t cw = Min(w, W), ch = Min(h, H);

  PictureRef from = Picture_FromDesc(src, srcFormat);
  if (cw < w || ch < h) {
    const int32_t xo = CentreOffset(w, cw), yo = CentreOffset(h, ch);
    from.planes[0] = Advance(from.planes[0], ptrdiff_t(src.lumaPitch) * yo + xo);
    const ptrdiff_t chroma = ptrdiff_t(src.chromaPitch) * (yo / 2) + xo / 2;
    from.planes[1] = Advance(from.planes[1], chroma);
    from.planes[2] = Advance(from.planes[2], chroma);
  }
  PictureRef to = Picture_FromDesc(*out, outFormat);
  to.interlaced = 0;
  // RGB32 has the ARGB32 layout; written as ARGB32 its fourth byte is 255,
  // as the bars' is.
  if (to.pixelCode == PIXEL_RGB32) to.pixelCode = PIXEL_ARGB32;
  if (cw < W || ch < H) {
    const int32_t x = CentreOffset(W, cw), y = CentreOffset(H, ch);
    const PixelBytes b = BytesOf(outFormat.pixelCode);
    to.planes[0] = Advance(to.planes[0], ptrdiff_t(x) * b.luma + ptrdiff_t(out->lumaPitch) * y);
    const ptrdiff_t chroma = ptrdiff_t(x / 2) * b.chroma + ptrdiff_t(out->chromaPitch) * (y / 2);
    to.planes[1] = Advance(to.planes[1], chroma);
    to.planes[2] = Advance(to.planes[2], chroma);
    out->rectX = x;
    out->rectY = y;
    out->rectWidth = cw;
    out->rectHeight = ch;
    out->flags |= BUFFER_RECT_VALID;
  }
  const int32_t ready = Picture_EnsureColor(&stage->color);
  if (ready != KVPROC_OK) return ready;
  return PictureBands_Convert(&stage->bands, stage->color, stage->engine->workPool, to, from, cw,
                              ch, fieldMask, also);
}

int32_t OutStage_Process(void* handle, FrameRecord* frame) {
  OutStage* stage = static_cast<OutStage*>(handle);
  if (!frame) {
    DropPending(stage);
    stage->counter = 0;
    return 0;
  }
  if (frame->type == FRAME_END_OF_STREAM || frame->type == FRAME_DRAIN) {
    DeliverLoneField(stage);
    // The next frame opens a sample of its own, whatever the parity before.
    stage->counter = 0;
    if (frame->type == FRAME_END_OF_STREAM) frame->desc.flags &= ~uint32_t(BUFFER_START_VALID);
    return stage->deliver(stage->deliverContext, frame);
  }

  const VideoFormat& out = stage->engine->output.format;
  const bool interlaced = IsInterlaced(out);
  const int32_t c = stage->counter;
  stage->counter += interlaced ? 1 : 2;
  const bool smaller = frame->format->width < out.width || frame->format->height < out.height;
  int32_t error = KVPROC_OK;
  bool barsPainted = false;

  if (Frame_IsDropped(frame) || !frame->desc.plane0) {
    if (stage->pending) Frame_SetDropped(stage->pending);
  } else {
    if (!stage->pending) {
      stage->pending = OpenSample(stage, frame, c);
      stage->pendingSmaller = smaller;
      if (!stage->pending) {
        Frame_Release(frame);
        return 0;
      }
    }
    FrameRecord* sample = stage->pending;
    if (!sample->desc.plane0) Frame_SetDropped(sample);
    if (!Frame_IsDropped(sample)) {
      const int32_t mask = interlaced ? FieldMaskFor(c, out.fieldOrder) : 0;
      // A progressive sample is complete with this frame: its 32-bit bars
      // are painted by the conversion's bands, one hand-off to the pool for
      // both. Only around a smaller picture, whose rectangle is the one
      // the conversion writes; a frame of the full size may bring a
      // rectangle of its own, whose bars go over the converted frame.
      OutBars32 bars;
      uint32_t colour = 0;
      const bool withBars = !interlaced && smaller && Bars32Colour(stage->engine, &colour);
      if (withBars && OutStage_PrepareBars32(sample->desc, out, colour, &bars)) {
        const PictureBandWork paint = {OutStage_PaintBars32Band, &bars};
        error =
            OutStage_Convert(stage, frame->desc, *frame->format, &sample->desc, out, mask, &paint);
      } else {
        error = OutStage_Convert(stage, frame->desc, *frame->format, &sample->desc, out, mask);
      }
      barsPainted = withBars;
      if (error != KVPROC_OK) {
        Frame_SetDropped(sample);
        Stage_Fail(stage->engine, error, L"The output stage", &out,
                   error == KVPROC_E_MEMORY ? L"no memory for its colour converter"
                                            : ConversionFailure(frame->format->pixelCode));
      }
    }
  }
  Frame_Release(frame);

  if (stage->pending && ((c & 1) || !interlaced)) DeliverPending(stage, smaller, barsPainted);
  return 0;
}

IKvproc_Filter* Kvproc_AddOutputStage(KvprocEngine* engine, IKvproc_Filter* next) {
  return Kvproc_CreateStage(engine, &kOutput, next, Engine_StageThreads(engine), 0);
}
