// Sharpening of the composed 2x planes into the caller's output: a 9-tap
// filter, vertically into the second set of 2x planes, then horizontally into
// the output with the caller's stride.
#include "superres/superres_context.h"

#include <cstring>

namespace {

// The vertical taps reach 4 lines beyond the picture: edge lines repeated.
void ExtendLines(uint8_t* plane, int32_t stride, int32_t width, int32_t lines) {
  for (int32_t i = 1; i <= 4; ++i) {
    std::memcpy(plane - i * stride, plane, size_t(width));
    std::memcpy(plane + (lines - 1 + i) * stride, plane + (lines - 1) * stride, size_t(width));
  }
}

void SharpenPlane(const SuperRes2xDspTable& dsp, uint8_t* a, uint8_t* b, int32_t stride,
                  uint8_t* out, int32_t outStride, int32_t width, int32_t lines) {
  ExtendLines(a, stride, width, lines);
  dsp.sharpenV(a, b, stride, width, lines);
  dsp.sharpenH(b, out, stride, outStride, width, lines);
}

}  // namespace

void SuperRes2xSynthesize(SuperRes2xContext* ctx, int32_t outStride) {
  const SuperRes2xDspTable& dsp = ctx->dsp;
  const int32_t w = ctx->width, h = ctx->height;
  SharpenPlane(dsp, ctx->planesA[0], ctx->planesB[0], 2 * ctx->lumaPitch, ctx->outPlanes[0],
               outStride, 2 * w, 2 * h);
  for (int p = 1; p < 3; ++p) {
    // The output chroma is w x h; an odd side composed only 2 x (side / 2)
    // of it, and the edge sample continues into the rest.
    const int32_t stride = 2 * ctx->chromaPitch;
    uint8_t* a = ctx->planesA[p];
    const int32_t composedW = 2 * (w / 2), composedH = 2 * (h / 2);
    if (composedW < w)
      for (int32_t y = 0; y < composedH; ++y) a[y * stride + w - 1] = a[y * stride + w - 2];
    if (composedH < h) std::memcpy(a + (h - 1) * stride, a + (h - 2) * stride, size_t(w));
    SharpenPlane(dsp, a, ctx->planesB[p], stride, ctx->outPlanes[p], outStride / 2, w, h);
  }
}
