// Edge-directed interpolation of the current frame into its three phase
// planes: halfway right, halfway down and the diagonal between them.
#include "superres/superres_context.h"

namespace {

// Blocks flatter than this keep the plain half-pixel filter.
constexpr int32_t kFlatCost = 100;
constexpr int32_t kMargin = 8;

// Offset for the right phase (lines, along (x, y - k) .. (x + 1, y + k)). The
// positive side is tried first; every comparison is strict.
int32_t RightOffset(const SuperRes2xDspTable* dsp, const uint8_t* block, int32_t pitch) {
  const int32_t c0 = dsp->dirCostV(block, pitch, 0);
  if (c0 <= kFlatCost) return 0;
  const int32_t cp = dsp->dirCostV(block, pitch, pitch);
  const int32_t cm = dsp->dirCostV(block, pitch, -pitch);
  if (2 * cp < c0 && 2 * cp < cm) return dsp->dirCostV(block, pitch, 2 * pitch) < cp ? 2 : 1;
  if (2 * cm < c0 && 2 * cm < cp) return dsp->dirCostV(block, pitch, -2 * pitch) < cm ? -2 : -1;
  return 0;
}

// Offset for the down phase (pixels); the negative side is tried first.
int32_t DownOffset(const SuperRes2xDspTable* dsp, const uint8_t* block, int32_t pitch) {
  const int32_t h0 = dsp->dirCostH(block, pitch, 0);
  if (h0 <= kFlatCost) return 0;
  const int32_t hm = dsp->dirCostH(block, pitch, -1);
  const int32_t hp = dsp->dirCostH(block, pitch, 1);
  if (2 * hm < h0 && 2 * hm < hp) return dsp->dirCostH(block, pitch, -2) < hm ? -2 : -1;
  if (2 * hp < h0 && 2 * hp < hm) return dsp->dirCostH(block, pitch, 2) < hp ? 2 : 1;
  return 0;
}

}  // namespace

void SuperRes2xInterpolatePlane(int32_t width, int32_t height, int32_t pitch, const uint8_t* src,
                                uint8_t* right, uint8_t* down, uint8_t* diag,
                                const SuperRes2xDspTable* dsp) {
  // The picture and a margin of 8 on every side, in 4 x 4 blocks.
  for (int32_t y = -kMargin; y < height + kMargin; y += 4)
    for (int32_t x = -kMargin; x < width + kMargin; x += 4) {
      const int32_t o = y * pitch + x;
      dsp->interpV(src + o, right + o, pitch, RightOffset(dsp, src + o, pitch) * pitch);
      dsp->interpH(src + o, down + o, pitch, DownOffset(dsp, src + o, pitch));
    }
  // The diagonal is the right phase of the finished down phase.
  for (int32_t y = -kMargin; y < height + kMargin; y += 4)
    for (int32_t x = -kMargin; x < width + kMargin; x += 4) {
      const int32_t o = y * pitch + x;
      dsp->interpV(down + o, diag + o, pitch, RightOffset(dsp, down + o, pitch) * pitch);
    }
}

void SuperRes2xInterpolateFrame(SuperRes2xContext* ctx) {
  const int32_t w = ctx->width, h = ctx->height;
  SuperRes2xInterpolatePlane(w, h, ctx->lumaPitch, ctx->curPlanes[0], ctx->rightPhase[0],
                             ctx->downPhase[0], ctx->diagPhase[0], &ctx->dsp);
  for (int plane = 1; plane < 3; ++plane)
    SuperRes2xInterpolatePlane(w / 2, h / 2, ctx->chromaPitch, ctx->curPlanes[plane],
                               ctx->rightPhase[plane], ctx->downPhase[plane],
                               ctx->diagPhase[plane], &ctx->dsp);
}
