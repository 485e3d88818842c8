/*
 * Gives the interpolators a pair of frames in one layout, copying a picture only when its own
 * planes do not fit. FrcStaging_Pair sends each frame through Readable, which returns the frame
 * itself, a copy kept from an earlier pair, or a new copy. With two slots, consecutive pairs share
 * the middle frame's copy.
 */
#include "engine/frc_staging.h"

#include <cstddef>
#include <cstring>

#include "engine/base/frame_record.h"

namespace {

bool SameLayout(const FrameRecord* a, const FrameRecord* b) {
  return a->desc.lumaPitch == b->desc.lumaPitch && a->desc.chromaPitch == b->desc.chromaPitch;
}

void CopyPlane(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t width,
               int32_t rows) {
  for (int32_t r = 0; r < rows; ++r)
    memcpy(dst + ptrdiff_t(r) * dstPitch, src + ptrdiff_t(r) * srcPitch, size_t(width));
}

// A pooled frame holding frame's picture, its descriptor and annotations.
FrameRecord* CopyOf(KvprocEngine* engine, const FrameRecord* frame, int32_t* error) {
  const GenerationFormat* format = reinterpret_cast<const GenerationFormat*>(frame->format);
  FrameRecord* copy = Frame_New(engine, FRAME_POOLED, frame, format, error);
  if (!copy) return nullptr;
  const int32_t w = frame->format->width, h = frame->format->height;
  // Rounded up so that an odd edge keeps its chroma: a 5x3 picture has 3x2 chroma planes.
  const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  const BufferDescriptor& s = frame->desc;
  BufferDescriptor& d = copy->desc;
  CopyPlane(d.plane0, d.lumaPitch, s.plane0, s.lumaPitch, w, h);
  CopyPlane(d.plane1, d.chromaPitch, s.plane1, s.chromaPitch, cw, ch);
  CopyPlane(d.plane2, d.chromaPitch, s.plane2, s.chromaPitch, cw, ch);
  return copy;
}

// frame itself, or its copy; the copy replaces the older of the two kept,
// never `keep`.
FrameRecord* Readable(FrcStaging* s, KvprocEngine* engine, FrameRecord* frame,
                      const FrameRecord* keep, int32_t* error) {
  *error = KVPROC_OK;
  if (FrcStaging_ReadsInPlace(frame)) return frame;
  const int32_t counter = frame->annotations.inputCounter;
  // Frame records are reused, so the address alone does not identify a picture; the input counter
  // must match too.
  for (int i = 0; i < 2; ++i)
    if (s->copy[i] && s->source[i] == frame && s->counter[i] == counter) return s->copy[i];
  // An empty slot first, then the lower counter: with counters 8 and 7, slot 1 is replaced.
  int i = !s->copy[0] ? 0 : !s->copy[1] ? 1 : s->counter[0] <= s->counter[1] ? 0 : 1;
  if (s->copy[i] && s->copy[i] == keep) i ^= 1;
  // Copied before the old copy is released, so a failure leaves both slots as they were.
  FrameRecord* copy = CopyOf(engine, frame, error);
  if (!copy) return nullptr;
  if (s->copy[i]) Frame_Release(s->copy[i]);
  s->copy[i] = copy;
  s->source[i] = frame;
  s->counter[i] = counter;
  return copy;
}

}  // namespace

bool FrcStaging_ReadsInPlace(const FrameRecord* frame) {
  const int32_t pitch = frame->desc.lumaPitch;
  // Pitch 720 with chroma 360 passes; 721 with 360 fails as odd, 720 with 368 as padded.
  return pitch > 0 && (pitch & 1) == 0 && frame->desc.chromaPitch == pitch >> 1;
}

int32_t FrcStaging_Pair(FrcStaging* staging, KvprocEngine* engine, FrameRecord* p, FrameRecord* q,
                        FrameRecord** earlier, FrameRecord** later) {
  int32_t error = KVPROC_OK;
  FrameRecord* e = Readable(staging, engine, p, nullptr, &error);
  if (!e) return error;
  FrameRecord* l = e;
  if (q && q != p) {
    l = Readable(staging, engine, q, e, &error);
    if (!l) return error;
    // A frame read in place at pitch 720 and a copy at 768 cannot be paired, so the earlier one
    // serves as both.
    if (!SameLayout(e, l)) l = e;
  }
  *earlier = e;
  *later = l;
  return KVPROC_OK;
}

void FrcStaging_Clear(FrcStaging* staging) {
  for (FrameRecord* copy : staging->copy)
    if (copy) Frame_Release(copy);
  *staging = FrcStaging{};
}
