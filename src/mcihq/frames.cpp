// The private copies of the pair, with replicated borders, and the plain
// frame copy that serves phases without interpolation.
//
// Chroma planes are (w + 1) / 2 by (h + 1) / 2 samples, so an odd-size picture
// keeps its last chroma column and row; in NV12 a sample is a U,V pair.
#include <string.h>

#include "mcihq/mcihq_context.h"

namespace {

bool IsNv12(uint32_t fourcc) { return fourcc == MCIHQ_FOURCC_NV12; }

void CopyRows(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int32_t bytes,
              int32_t rows) {
  for (int32_t y = 0; y < rows; ++y)
    memcpy(dst + static_cast<ptrdiff_t>(y) * dstStride, src + static_cast<ptrdiff_t>(y) * srcStride,
           bytes);
}

int32_t SourceChromaStride(const MciHqContext* c) {
  return IsNv12(c->fourcc) ? c->srcStride : c->srcStride >> 1;
}

// Address of chroma sample (x, y) of a plane origin, or null for the V plane of NV12.
uint8_t* ChromaAt(const MciHqContext* c, uint8_t* origin, int32_t x, int32_t y) {
  return origin ? origin + static_cast<ptrdiff_t>(y) * c->Cp + x * c->step : nullptr;
}

// Luma: every row of the picture gets its left and right border, then the
// whole padded first and last rows are repeated above and below.
void PadLuma(const MciHqContext* c, uint8_t* o) {
  const int32_t w = c->w, h = c->h, P = c->P, right = P - w - 16;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = o + static_cast<ptrdiff_t>(y) * P;
    memset(row - 16, row[0], 16);
    memset(row + w, row[w - 1], right);
  }
  for (int32_t k = 1; k <= 16; ++k) {
    memcpy(o - 16 - k * P, o - 16, P);
    memcpy(o - 16 + static_cast<ptrdiff_t>(h - 1 + k) * P,
           o - 16 + static_cast<ptrdiff_t>(h - 1) * P, P);
  }
}

// Chroma through the two row operations of the prediction table, which know
// the sample layout of the format.
void PadChroma(const MciHqContext* c, uint8_t* oU, uint8_t* oV) {
  const int32_t cw = MciHqChromaWidth(c->w), ch = MciHqChromaHeight(c->h);
  const int32_t right = c->Cp / c->step - cw - 8;
  const MciHqChromaRowFn fill = c->predict.fillChromaEdge, copy = c->predict.copyChromaRow;
  auto sides = [&](int32_t y, int32_t from) {
    fill(ChromaAt(c, oU, -8, y), ChromaAt(c, oU, 0, from), ChromaAt(c, oV, -8, y),
         ChromaAt(c, oV, 0, from), 8);
    fill(ChromaAt(c, oU, cw, y), ChromaAt(c, oU, cw - 1, from), ChromaAt(c, oV, cw, y),
         ChromaAt(c, oV, cw - 1, from), right);
  };
  auto repeat = [&](int32_t y, int32_t from) {
    sides(y, from);
    copy(ChromaAt(c, oU, 0, y), ChromaAt(c, oU, 0, from), ChromaAt(c, oV, 0, y),
         ChromaAt(c, oV, 0, from), cw);
  };
  for (int32_t k = 1; k <= 8; ++k) repeat(-k, 0);
  for (int32_t y = 0; y < ch; ++y) sides(y, y);
  for (int32_t k = 0; k < 8; ++k) repeat(ch + k, ch - 1);
}

void LoadOne(MciHqContext* c, uint8_t* const origins[3], const uint8_t* const src[3]) {
  MciHqCopyPlanes(origins, src, c->P, c->Cp, c->srcStride, SourceChromaStride(c), c->w, c->h,
                  c->fourcc);
  MciHqPadFrame(c, origins);
}

}  // namespace

extern "C" {

void MciHqCopyPlanes(uint8_t* const dst[3], const uint8_t* const src[3], int32_t dstStride,
                     int32_t dstChromaStride, int32_t srcStride, int32_t srcChromaStride, int32_t w,
                     int32_t h, uint32_t fourcc) {
  if (!dst || !src) return;
  if (dst[0] && src[0]) CopyRows(dst[0], dstStride, src[0], srcStride, w, h);
  const int32_t cw = MciHqChromaWidth(w), ch = MciHqChromaHeight(h);
  const int32_t chromaBytes = IsNv12(fourcc) ? 2 * cw : cw;
  if (dst[1] && src[1]) CopyRows(dst[1], dstChromaStride, src[1], srcChromaStride, chromaBytes, ch);
  if (!IsNv12(fourcc) && dst[2] && src[2])
    CopyRows(dst[2], dstChromaStride, src[2], srcChromaStride, chromaBytes, ch);
}

void MciHqCopyFrame(MciHqContext* c, const uint8_t* const src[3]) {
  const int32_t outChroma = IsNv12(c->fourcc) ? c->outStride : c->outStride >> 1;
  MciHqCopyPlanes(c->out, src, c->outStride, outChroma, c->srcStride, SourceChromaStride(c), c->w,
                  c->h, c->fourcc);
}

void MciHqLoadFrames(MciHqContext* c, const uint8_t* const earlier[3],
                     const uint8_t* const later[3], int32_t delta) {
  if (delta == 1) {
    // The old later frame is the new earlier one: its buffer changes roles.
    for (int i = 0; i < 3; ++i) {
      uint8_t* t = c->earlier[i];
      c->earlier[i] = c->later[i];
      c->later[i] = t;
    }
  } else {
    LoadOne(c, c->earlier, earlier);
  }
  LoadOne(c, c->later, later);
}

void MciHqPadFrame(MciHqContext* c, uint8_t* const origins[3]) {
  PadLuma(c, origins[0]);
  PadChroma(c, origins[1], origins[2]);
}

}  // extern "C"
