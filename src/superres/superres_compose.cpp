// Composition of the 2x picture window by window: grid pixels, registered
// samples, interpolated phases where nothing was registered, medians in the
// holes; windows cross-faded into bands, bands into the 2x plane.
#include "superres/superres_context.h"

#include <cstring>

namespace {

// Phase positions inside a quadrant of the 16 x 16 block: (row, column) of
// the first sample, in record order (diagonal, right, down).
const int32_t kPhaseRow[3] = {1, 0, 1};
const int32_t kPhaseCol[3] = {1, 1, 0};

// Copies the recorded samples of the window into the block; counts[q] grows
// by one per phase found.
void SuperRes2xGatherSamples(const SuperRes2xContext* ctx, uint8_t* block, int32_t window,
                             int32_t pitch, int plane, int32_t counts[4]) {
  for (int q = 0; q < 4; ++q)
    for (int ph = 0; ph < 3; ++ph) {
      const uint8_t* pos = ctx->samplePos[plane][ph][window * 4 + q];
      if (!pos) continue;
      ++counts[q];
      const uint8_t* src = pos + 4 * (q >> 1) * pitch + 4 * (q & 1);
      uint8_t* dst = block + (8 * (q >> 1) + kPhaseRow[ph]) * 16 + 8 * (q & 1) + kPhaseCol[ph];
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) dst[2 * i * 16 + 2 * j] = src[i * pitch + j];
    }
}

struct PlaneWindow {
  int plane;
  uint8_t* block;
};

// Composes the windows of one or two planes that share their counts into
// their bands.
void ComposeWindow(SuperRes2xContext* ctx, const PlaneWindow* planes, int n, int32_t window,
                   int32_t c, int32_t r, int32_t pitch) {
  const SuperRes2xDspTable& dsp = ctx->dsp;
  const int32_t o = (pitch * r + c) * 4;
  int32_t counts[4] = {0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    dsp.composeGrid(planes[i].block, ctx->curPlanes[planes[i].plane] + o, pitch);
    SuperRes2xGatherSamples(ctx, planes[i].block, window, pitch, planes[i].plane, counts);
  }
  int interpolated = 0;
  for (int q = 0; q < 4; ++q) {
    if (counts[q] != 0) continue;
    ++interpolated;
    const int32_t qo = o + 4 * (q >> 1) * pitch + 4 * (q & 1);
    for (int i = 0; i < n; ++i) {
      const int p = planes[i].plane;
      dsp.composeInterpolated(planes[i].block + 8 * (q >> 1) * 16 + 8 * (q & 1),
                              ctx->rightPhase[p] + qo, ctx->downPhase[p] + qo,
                              ctx->diagPhase[p] + qo, pitch);
    }
  }
  for (int i = 0; i < n; ++i) {
    if (interpolated != 4) SuperRes2xFillHoles(&dsp, planes[i].block);
    if (c == 0)
      dsp.copyBlock(planes[i].block, ctx->band[i], 2 * pitch);
    else
      dsp.blendBlockH(planes[i].block, ctx->band[i] + 8 * c, 2 * pitch);
  }
}

// Composition per plane: a luma window into band 0; a chroma window's U
// into band 0 and V into band 1, interpolated only where neither has samples.
void SuperRes2xComposeLumaBlock(SuperRes2xContext* ctx, int32_t window, int32_t c, int32_t r) {
  const PlaneWindow luma = {0, ctx->composeBlock[0]};
  ComposeWindow(ctx, &luma, 1, window, c, r, ctx->lumaPitch);
}

void SuperRes2xComposeChromaBlock(SuperRes2xContext* ctx, int32_t window, int32_t c, int32_t r) {
  const PlaneWindow chroma[2] = {{1, ctx->composeBlock[0]}, {2, ctx->composeBlock[1]}};
  ComposeWindow(ctx, chroma, 2, window, c, r, ctx->chromaPitch);
}

void StoreBand(const SuperRes2xDspTable& dsp, uint8_t* plane, const uint8_t* band, int32_t r,
               int32_t stride, int32_t width) {
  if (r == 0)
    dsp.copyBandFirst(plane, band, stride, width);
  else
    dsp.blendBand(plane + 8 * r * stride, band, stride, width);
}

// One empty inner position b of a block: the median of its non-zero
// neighbours, gathered without branches (0 without any).
uint8_t SuperRes2xFillHole(const SuperRes2xDspTable* dsp, const uint8_t* b) {
  const uint8_t around[8] = {b[-1], b[-17], b[15], b[1], b[-15], b[17], b[-16], b[16]};
  uint8_t list[9];
  int m = 0;
  for (uint8_t v : around) {
    list[m] = v;
    m += v != 0;
  }
  return dsp->median[m](list);
}

}  // namespace

void SuperRes2xFillHoles(const SuperRes2xDspTable* dsp, uint8_t* block) {
  // Where every phase received samples there is nothing to fill.
  if (!std::memchr(block, 0, 256)) return;
  uint8_t result[256];
  std::memset(result, 0, sizeof result);
  for (int y = 1; y < 15; ++y)
    for (int x = 1; x < 15; ++x) {
      const uint8_t* b = block + y * 16 + x;
      result[y * 16 + x] = *b ? *b : SuperRes2xFillHole(dsp, b);
    }
  for (int i = 1; i < 15; ++i) {
    const uint8_t top = block[i], bottom = block[15 * 16 + i];
    const uint8_t left = block[i * 16], right = block[i * 16 + 15];
    result[i] = top ? top : result[16 + i];
    result[15 * 16 + i] = bottom ? bottom : result[14 * 16 + i];
    result[i * 16] = left ? left : result[i * 16 + 1];
    result[i * 16 + 15] = right ? right : result[i * 16 + 14];
  }
  const int corners[4][2] = {{0, 17}, {15, 30}, {240, 225}, {255, 238}};
  for (const auto& k : corners) result[k[0]] = block[k[0]] ? block[k[0]] : result[k[1]];
  std::memcpy(block, result, sizeof result);
}

void SuperRes2xCompose(SuperRes2xContext* ctx) {
  const SuperRes2xDspTable& dsp = ctx->dsp;
  const int32_t w = ctx->width;
  const int32_t lp = ctx->lumaPitch;
  for (int32_t r = 0; r < ctx->lumaRows; ++r) {
    for (int32_t c = 0; c < ctx->lumaCols; ++c)
      SuperRes2xComposeLumaBlock(ctx, r * ctx->lumaCols + c, c, r);
    StoreBand(dsp, ctx->planesA[0], ctx->band[0], r, 2 * lp, 2 * w);
  }
  const int32_t cp = ctx->chromaPitch;
  for (int32_t r = 0; r < ctx->chromaRows; ++r) {
    for (int32_t c = 0; c < ctx->chromaCols; ++c)
      SuperRes2xComposeChromaBlock(ctx, r * ctx->chromaCols + c, c, r);
    StoreBand(dsp, ctx->planesA[1], ctx->band[0], r, 2 * cp, w / 2 * 2);
    StoreBand(dsp, ctx->planesA[2], ctx->band[1], r, 2 * cp, w / 2 * 2);
  }
}
